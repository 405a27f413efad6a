#pragma once
// Reading the service's notifications newer than a time: GET /notifications.json?after=.
#include <memory>
#include <string>
#include <vector>

#include "Services/NETBase.h"

class NotifyData;

class NETNotificationGetDelegate {
 public:
  virtual ~NETNotificationGetDelegate() = default;
  // The notifications of a successful reply, in reply order (possibly none).
  virtual void doneNotifyGet(const std::vector<std::shared_ptr<NotifyData>>& notifications) = 0;
  // The reply did not say success, or no reply came.
  virtual void failedNotifyGet() {}
};

class NETNotificationGet : public NETBase {
 public:
  static constexpr const char* kPath = "/notifications.json";

  std::shared_ptr<NETNotificationGetDelegate> delegate;

  // Starts the request for the notifications created after `time` (seconds since 1970); returns
  // at once.
  void getNotify(double time, std::shared_ptr<NETNotificationGetDelegate> delegate);

  // One NotifyData for each object of a reply's "data" list, in reply order.
  static std::vector<std::shared_ptr<NotifyData>> makeNotifyArray(const nlohmann::json& data);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;

 private:
  void sendFailed();
};
