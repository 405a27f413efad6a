#include "Services/ActivityManager.h"

#include <algorithm>

#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/ActivityData.h"
#include "Services/StoreStatements.h"
#include "Services/UserDataManager.h"

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS activity_data (id TEXT PRIMARY KEY, type TEXT, from_user_id TEXT, "
    "from_user_name TEXT, thumb TEXT, is_read BOOL, created TEXT,path TEXT);";
// The list reads its rows in `created` order: without an index each window of rows read ahead
// sorts the whole table.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS activity_data_created ON activity_data (created);";
constexpr const char* kInsert = "INSERT INTO activity_data VALUES (?,?,?,?,?,?,?,?);";
constexpr const char* kReadAll = "UPDATE activity_data SET is_read = 1;";
constexpr const char* kRemoveAll = "DELETE FROM activity_data;";
constexpr const char* kReadOne = "UPDATE activity_data SET is_read = 1 WHERE id = ?;";
constexpr const char* kCount = "SELECT COUNT(*) from activity_data;";
constexpr const char* kUnreadCount = "SELECT COUNT(*) FROM activity_data WHERE is_read = 0 ;";

// One fetch's own ending: the store handles the reply as always, then the caller hears how it went.
class FetchThen : public NETActivityGetDelegate {
 public:
  FetchThen(std::shared_ptr<ActivityManager> manager, std::function<void(bool)> done)
      : manager_(std::move(manager)), done_(std::move(done)) {}
  void doneActivityGet(const std::vector<std::shared_ptr<ActivityData>>& activities) override {
    manager_->doneActivityGet(activities);
    if (done_) done_(true);
  }
  void failedActivityGet() override {
    manager_->failedActivityGet();
    if (done_) done_(false);
  }

 private:
  std::shared_ptr<ActivityManager> manager_;
  std::function<void(bool)> done_;
};

}  // namespace

ActivityManager::ActivityManager()
    : rows_("activity_data", &ActivityData::makeActivityFromDBResult) {
  activityDB = store_statements::OpenStore(
      platform::Paths::current()->documentsFile(kFileName), {kCreateTable, kCreateIndex},
      "SELECT id, type, from_user_id, from_user_name, thumb, is_read, created, path "
      "FROM activity_data LIMIT 0;");
}

void ActivityManager::reqUpdate() { reqUpdate(nullptr); }

void ActivityManager::reqUpdate(std::function<void(bool answered)> done) {
  auto user = UserDataManager::Instance();
  // Only an account has activities.
  if (!user->hasSession()) {
    if (done) done(false);
    return;
  }
  auto request = std::make_shared<NETActivityGet>();
  request->disableAlert = true;
  std::shared_ptr<NETActivityGetDelegate> target = shared_from_this();
  if (done) target = std::make_shared<FetchThen>(shared_from_this(), std::move(done));
  request->getAcivityData(user->getUserID(), user->mineData()->latestNotify, target);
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
  // Replies come newest first and times are kept to the second; stored oldest first, rows of one
  // second list newest first as well (the list shows ties newest-inserted first).
  std::reverse(rows.begin(), rows.end());
  store_statements::InsertAll(*activityDB, kInsert, rows);
  rows_.invalidate();
}

void ActivityManager::setIsReadAll() {
  store_statements::Update(*activityDB, kReadAll, {});
  callBack();
}

void ActivityManager::removeAll() {
  store_statements::Update(*activityDB, kRemoveAll, {});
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
  return rows_.rowAt(*activityDB, index);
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
  rows_.invalidate();
  if (auto target = delegate) target->callbackAddedActivity();
}
