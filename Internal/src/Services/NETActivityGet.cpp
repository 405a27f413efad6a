/*
 * Fetches a user's activities asynchronously and reports through the delegate: doneActivityGet
 * with the parsed list on success, failedActivityGet for a missing id, a refused start, a
 * transport failure or a reply not saying success.
 */
#include "Services/NETActivityGet.h"

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Services/ActivityData.h"

// %lf prints six decimals: 1400000000.5 gives "after=1400000000.500000".
std::string NETActivityGet::AfterQuery(double time) { return platform::Fmt("after=%lf", time); }

void NETActivityGet::getAcivityData(const std::optional<std::string>& userID, double after_time,
                                    std::shared_ptr<NETActivityGetDelegate> delegate) {
  this->delegate = std::move(delegate);
  if (!userID || userID->empty()) {
    platform::Log("activities: no user id, nothing requested");
    sendFailed();
    return;
  }
  if (!startConnection(MakeRequest("GET", Path("activities", *userID), AfterQuery(after_time)))) {
    sendFailed();
  }
}

void NETActivityGet::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  platform::Log(platform::Fmt("received%@", std::string(data.begin(), data.end())));
  // parseDataThen may answer later, after a large reply is parsed in the background, yet in the
  // order replies finished.
  parseDataThen(
      [this](const nlohmann::json& list) {
        auto activities = makeActivityArray(list);
        if (delegate) delegate->doneActivityGet(activities);
      },
      [this] { sendFailed(); });
}

void NETActivityGet::didFailWithError(const platform::Error& error) {
  // The frame has shown "Error"; the caller still hears that the fetch is over.
  sendFailed();
}

void NETActivityGet::sendFailed() {
  if (delegate) delegate->failedActivityGet();
}
