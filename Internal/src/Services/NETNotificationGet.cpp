/*
 * Fetches the notifications newer than a time, reusing the activity fetch's "after" query, and
 * answers the delegate with doneNotifyGet or failedNotifyGet. A connection that cannot start, a
 * reply that parseDataThen rejects and a transport failure all end in failedNotifyGet, so a caller
 * holding a delegate hears that the fetch is over.
 */
#include "Services/NETNotificationGet.h"

#include <nlohmann/json.hpp>

#include "Services/NETActivityGet.h"
#include "Services/NotifyData.h"

void NETNotificationGet::getNotify(double time,
                                   std::shared_ptr<NETNotificationGetDelegate> delegate) {
  this->delegate = std::move(delegate);
  if (!startConnection(MakeRequest("GET", kPath, NETActivityGet::AfterQuery(time)))) sendFailed();
}

void NETNotificationGet::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  parseDataThen(
      [this](const nlohmann::json& list) {
        auto notifications = makeNotifyArray(list);
        if (delegate) delegate->doneNotifyGet(notifications);
      },
      [this] { sendFailed(); });
}

void NETNotificationGet::didFailWithError(const platform::Error& error) {
  // The frame has shown "Error"; the caller still hears that the fetch is over.
  sendFailed();
}

void NETNotificationGet::sendFailed() {
  if (delegate) delegate->failedNotifyGet();
}
