#include "Services/NotifyManager.h"

#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/NotifyData.h"
#include "Services/StoreStatements.h"
#include "Services/UserDataManager.h"

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS notify_data (id TEXT PRIMARY KEY, title TEXT, body TEXT, is_read "
    "BOOL, created TEXT);";
constexpr const char* kInsert = "INSERT INTO notify_data VALUES (?,?,?,?,?);";
constexpr const char* kReadAll = "UPDATE notify_data SET is_read = 1;";
constexpr const char* kReadOne = "UPDATE notify_data SET is_read = 1 WHERE id = ?;";
constexpr const char* kCount = "SELECT COUNT(*) from notify_data;";
constexpr const char* kRowAt = "SELECT * FROM notify_data ORDER BY created DESC LIMIT 1 OFFSET ?;";

}  // namespace

NotifyManager::NotifyManager() {
  notifyDB = std::make_shared<platform::DatabaseQueue>(
      platform::Paths::current()->documentsFile(kFileName));
  store_statements::CreateTable(*notifyDB, {kCreateTable});
}

void NotifyManager::reqUpdate() {
  auto request = std::make_shared<NETNotificationGet>();
  request->getNotify(UserDataManager::Instance()->mineData()->latestNotify, shared_from_this());
}

void NotifyManager::addData(const std::vector<std::shared_ptr<NotifyData>>& list) {
  std::vector<std::vector<platform::SqlValue>> rows;
  rows.reserve(list.size());
  for (const auto& n : list) {
    // Without an id a row could be neither told apart nor marked read.
    if (!n || !n->data_id || n->data_id->empty()) continue;
    rows.push_back({*n->data_id, n->title.value_or(""), n->body.value_or(""), n->is_read ? 1 : 0,
                    n->created.value_or("")});
  }
  store_statements::InsertAll(*notifyDB, kInsert, rows);
}

void NotifyManager::setIsReadAll() {
  store_statements::Update(*notifyDB, kReadAll, {});
  callBack();
}

void NotifyManager::setIsRead(const std::optional<std::string>& dataID) {
  if (dataID) store_statements::Update(*notifyDB, kReadOne, {*dataID});
  callBack();
}

int NotifyManager::getNotifyCount() { return store_statements::Count(*notifyDB, kCount); }

std::shared_ptr<NotifyData> NotifyManager::getNotifyDataFromIndex(int index) {
  std::shared_ptr<NotifyData> row;
  if (index < 0) return row;
  notifyDB->inDatabase([&](platform::Database& db) {
    platform::ResultSet rs = db.executeQuery(kRowAt, index);
    if (rs.next()) row = NotifyData::makeNotifyFromDBResult(rs);
  });
  return row;
}

void NotifyManager::doneNotifyGet(const std::vector<std::shared_ptr<NotifyData>>& notifications) {
  addData(notifications);
  callBack();
}

void NotifyManager::failedNotifyGet() {
  // The screen ends its refresh and shows what is stored.
  callBack();
}

void NotifyManager::callBack() {
  if (auto target = delegate) target->callbackAddedNotify();
}
