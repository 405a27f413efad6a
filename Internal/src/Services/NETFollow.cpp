/*
 * Follows or unfollows a user asynchronously and tells the delegate the outcome in each case: a
 * reply with "success" true, any other reply, a request that could not start, and a transport
 * failure.
 */
#include "Services/NETFollow.h"

#include <nlohmann/json.hpp>

void NETFollow::postToServer(const std::string& userID, bool enable) {
  if (!startConnection(MakeRequest(enable ? "POST" : "DELETE", Path("follows", userID)))) {
    if (delegate) delegate->failedFollow();
  }
}

void NETFollow::connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {
  auto target = delegate;
  if (!target) return;
  auto reply = ParseReply(data);
  if (reply && IsSuccess(*reply)) {
    target->doneFollow();
  } else {
    target->failedFollow();
  }
}

void NETFollow::didFailWithError(const platform::Error& error) {
  if (delegate) delegate->failedFollow();
}
