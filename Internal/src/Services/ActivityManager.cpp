#include "Services/ActivityManager.h"

#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/ActivityData.h"
#include "Services/StoreStatements.h"
#include "Services/UserDataManager.h"

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS activity_data (id TEXT PRIMARY KEY, type TEXT, from_user_id TEXT, "
    "from_user_name TEXT, thumb TEXT, is_read BOOL, created TEXT,path TEXT);";
// Every row of the list is read by its place in `created` order: without an index each read
// sorts the whole table.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS activity_data_created ON activity_data (created);";
constexpr const char* kInsert = "INSERT INTO activity_data VALUES (?,?,?,?,?,?,?,?);";
constexpr const char* kReadAll = "UPDATE activity_data SET is_read = 1;";
constexpr const char* kReadOne = "UPDATE activity_data SET is_read = 1 WHERE id = ?;";
constexpr const char* kCount = "SELECT COUNT(*) from activity_data;";
constexpr const char* kUnreadCount = "SELECT COUNT(*) FROM activity_data WHERE is_read = 0 ;";
constexpr const char* kRowAt =
    "SELECT * FROM activity_data ORDER BY created DESC LIMIT 1 OFFSET ?;";

}  // namespace

ActivityManager::ActivityManager() {
  activityDB = std::make_shared<platform::DatabaseQueue>(
      platform::Paths::current()->documentsFile(kFileName));
  store_statements::CreateTable(*activityDB, {kCreateTable, kCreateIndex});
}

void ActivityManager::reqUpdate() {
  auto request = std::make_shared<NETActivityGet>();
  request->disableAlert = true;
  auto user = UserDataManager::Instance();
  request->getAcivityData(user->getUserID(), user->mineData()->latestNotify, shared_from_this());
}

void ActivityManager::addData(const std::vector<std::shared_ptr<ActivityData>>& list) {
  std::vector<std::vector<platform::SqlValue>> rows;
  rows.reserve(list.size());
  for (const auto& a : list) {
    // Without an id a row could be neither told apart nor marked read.
    if (!a || !a->data_id || a->data_id->empty()) continue;
    rows.push_back({*a->data_id, a->type.value_or(""), a->from_user_id.value_or(""),
                    a->from_user_name.value_or(""), a->thumb.value_or(""), a->is_read ? 1 : 0,
                    a->created.value_or(""), a->path.value_or("")});
  }
  store_statements::InsertAll(*activityDB, kInsert, rows);
}

void ActivityManager::setIsReadAll() {
  store_statements::Update(*activityDB, kReadAll, {});
  callBack();
}

void ActivityManager::setIsRead(const std::optional<std::string>& dataID) {
  if (dataID) store_statements::Update(*activityDB, kReadOne, {*dataID});
  callBack();
}

int ActivityManager::getActivityCount() { return store_statements::Count(*activityDB, kCount); }

int ActivityManager::getNotReadingCount() {
  return store_statements::Count(*activityDB, kUnreadCount);
}

std::shared_ptr<ActivityData> ActivityManager::getActivityDataFromIndex(int index) {
  std::shared_ptr<ActivityData> row;
  if (index < 0) return row;
  activityDB->inDatabase([&](platform::Database& db) {
    platform::ResultSet rs = db.executeQuery(kRowAt, index);
    if (rs.next()) row = ActivityData::makeActivityFromDBResult(rs);
  });
  return row;
}

void ActivityManager::doneActivityGet(
    const std::vector<std::shared_ptr<ActivityData>>& activities) {
  addData(activities);
  callBack();
}

void ActivityManager::failedActivityGet() {
  // The screen ends its refresh and shows what is stored.
  callBack();
}

void ActivityManager::callBack() {
  if (auto target = delegate) target->callbackAddedActivity();
}
