#pragma once
// The signed-in user's activities on the device: fetches what is new since the last-notify time,
// keeps every activity in "Activity.db" (table activity_data; rows stay until the installation
// lets go of the account they were fetched for), remembers which rows have been read and hands
// rows back one by one, newest first.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/base/singleton.h"
#include "Services/NETActivityGet.h"
#include "Services/RowWindow.h"

class ActivityData;

namespace platform {
class DatabaseQueue;
}

class ActivityManagerDelegate {
 public:
  virtual ~ActivityManagerDelegate() = default;
  // After every fetch, good or bad, and after rows were marked read.
  virtual void callbackAddedActivity() = 0;
};

class ActivityManager : public platform::Singleton<ActivityManager>,
                        public NETActivityGetDelegate,
                        public std::enable_shared_from_this<ActivityManager> {
 public:
  static constexpr const char* kFileName = "Activity.db";

  // Opens or creates "Activity.db" in the Documents folder and its table.
  ActivityManager();

  // Fetches the activities newer than the own record's last-notify time, without status alerts;
  // returns at once.
  void reqUpdate();
  // The same fetch, then `done` with whether the service answered it (after the rows were stored
  // and the delegate was told): the activity screen moves the last-notify time only then.
  void reqUpdate(std::function<void(bool answered)> done);
  // Stores each activity with an id not stored yet, unread; a stored id keeps its row.
  void addData(const std::vector<std::shared_ptr<ActivityData>>& list);
  void setIsReadAll();
  // Drops every stored row: they were the activities of an account this installation no longer
  // holds (deleted, given up, or replaced by another through a log-in), which the next account
  // must not see as its own.
  void removeAll();
  // Marks the row with this id read (an unknown or absent id changes nothing); calls back either
  // way.
  void setIsRead(const std::optional<std::string>& dataID);
  int getActivityCount();
  // Unread rows (the home screen's badge).
  int getNotReadingCount();
  // The row at `index` with the newest `created` first; nullptr past the end.
  std::shared_ptr<ActivityData> getActivityDataFromIndex(int index);

  void doneActivityGet(const std::vector<std::shared_ptr<ActivityData>>& activities) override;
  void failedActivityGet() override;

  std::shared_ptr<platform::DatabaseQueue> activityDB;
  std::shared_ptr<ActivityManagerDelegate> delegate;

 private:
  void callBack();

  // The rows handed to the list, read ahead in order.
  store_statements::RowWindow<ActivityData> rows_;
};
