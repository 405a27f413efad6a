#include "Services/NotifyManager.h"

#include <algorithm>

#include "Platform/base/date.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/NotifyData.h"
#include "Services/StoreStatements.h"

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS notify_data (id TEXT PRIMARY KEY, title TEXT, body TEXT, is_read "
    "BOOL, created TEXT);";
// The list reads its rows, and a fetch asks for the newest, in `created` order: without an index
// each of them sorts the whole table.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS notify_data_created ON notify_data (created);";
constexpr const char* kInsert = "INSERT INTO notify_data VALUES (?,?,?,?,?);";
constexpr const char* kReadAll = "UPDATE notify_data SET is_read = 1;";
constexpr const char* kReadOne = "UPDATE notify_data SET is_read = 1 WHERE id = ?;";
constexpr const char* kCount = "SELECT COUNT(*) from notify_data;";
constexpr const char* kNewest =
    "SELECT created FROM notify_data WHERE created IS NOT NULL AND created != '' ORDER BY created "
    "DESC LIMIT 1;";

// The newest stored `created` as seconds since 1970 (UTC, with or without a tenth of a second); 0
// when nothing readable is stored, so the first fetch asks for everything.
double NewestCreated(platform::DatabaseQueue& queue) {
  std::optional<std::string> newest;
  queue.inDatabase([&](platform::Database& db) {
    platform::ResultSet rs = db.executeQuery(kNewest);
    if (rs.next()) newest = rs.text(0);
  });
  if (!newest) return 0;
  for (const char* pattern : {"yyyy-MM-dd HH:mm:ss.S", "yyyy-MM-dd HH:mm:ss"}) {
    if (auto time =
            platform::DateFormatter(pattern, platform::TimeZone::utc()).dateFromString(*newest)) {
      return *time;
    }
  }
  return 0;
}

}  // namespace

NotifyManager::NotifyManager() : rows_("notify_data", &NotifyData::makeNotifyFromDBResult) {
  notifyDB = store_statements::OpenStore(
      platform::Paths::current()->documentsFile(kFileName), {kCreateTable, kCreateIndex},
      "SELECT id, title, body, is_read, created FROM notify_data LIMIT 0;");
}

void NotifyManager::reqUpdate() {
  auto request = std::make_shared<NETNotificationGet>();
  // Notifications keep a time of their own: the last-notify time moves when the activity screen
  // opens, and asking from it would skip notifications that came before and were never fetched.
  // Asking from the newest stored one may bring it again; a stored id is not added twice.
  request->getNotify(NewestCreated(*notifyDB), shared_from_this());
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
  // Replies come newest first and times are kept to the second; stored oldest first, rows of one
  // second list newest first as well (the list shows ties newest-inserted first).
  std::reverse(rows.begin(), rows.end());
  store_statements::InsertAll(*notifyDB, kInsert, rows);
  rows_.invalidate();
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
  return rows_.rowAt(*notifyDB, index);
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
  rows_.invalidate();
  if (auto target = delegate) target->callbackAddedNotify();
}
