#pragma once
// The service's notifications on the device: fetches what is new since the last-notify time,
// keeps every notification in "Notify.db" (table notify_data; rows are never removed), remembers
// which rows have been read and hands rows back one by one, newest first.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/base/singleton.h"
#include "Services/NETNotificationGet.h"

class NotifyData;

namespace platform {
class DatabaseQueue;
}

class NotifyManagerDelegate {
 public:
  virtual ~NotifyManagerDelegate() = default;
  // After every fetch, good or bad, and after rows were marked read.
  virtual void callbackAddedNotify() = 0;
};

class NotifyManager : public platform::Singleton<NotifyManager>,
                      public NETNotificationGetDelegate,
                      public std::enable_shared_from_this<NotifyManager> {
 public:
  static constexpr const char* kFileName = "Notify.db";

  // Opens or creates "Notify.db" in the Documents folder and its table.
  NotifyManager();

  // Fetches the notifications newer than the own record's last-notify time; returns at once.
  void reqUpdate();
  // Stores each notification with an id not stored yet, unread; a stored id keeps its row.
  void addData(const std::vector<std::shared_ptr<NotifyData>>& list);
  void setIsReadAll();
  // Marks the row with this id read (an unknown or absent id changes nothing); calls back either
  // way.
  void setIsRead(const std::optional<std::string>& dataID);
  int getNotifyCount();
  // The row at `index` with the newest `created` first; nullptr past the end.
  std::shared_ptr<NotifyData> getNotifyDataFromIndex(int index);

  void doneNotifyGet(const std::vector<std::shared_ptr<NotifyData>>& notifications) override;
  void failedNotifyGet() override;

  std::shared_ptr<platform::DatabaseQueue> notifyDB;
  std::shared_ptr<NotifyManagerDelegate> delegate;

 private:
  void callBack();
};
