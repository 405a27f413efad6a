#include "Services/NETNotificationGet.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"
#include "Services/NETActivityGet.h"
#include "Services/NotifyData.h"

void NETNotificationGet::getNotify(double time,
                                   std::shared_ptr<NETNotificationGetDelegate> delegate) {
  this->delegate = std::move(delegate);
  if (!startConnection(MakeRequest("GET", kPath, NETActivityGet::AfterQuery(time)))) sendFailed();
}

void NETNotificationGet::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  parseReplyThen([this](const std::shared_ptr<nlohmann::json>& reply) {
    if (!reply || !IsSuccess(*reply)) {
      sendFailed();
      return;
    }
    static const nlohmann::json kNone;
    const nlohmann::json* list = json_helper::Member(*reply, "data");
    auto notifications = makeNotifyArray(list ? *list : kNone);
    if (delegate) delegate->doneNotifyGet(notifications);
  });
}

void NETNotificationGet::didFailWithError(const platform::Error& error) {
  // The frame has shown "Error"; the caller still hears that the fetch is over.
  sendFailed();
}

void NETNotificationGet::sendFailed() {
  if (delegate) delegate->failedNotifyGet();
}
