/*
 * Reads one user, either asynchronously for the delegate or on the calling thread; both build the
 * user from the reply's "data" member through makeUserFromData.
 */
#include "Services/NETUserGet.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"
#include "Services/UserData.h"

using nlohmann::json;

void NETUserGet::getUser(const std::string& userID) {
  if (!startConnection(MakeRequest("GET", Path("users", userID)))) {
    if (delegate) delegate->failedGetUserConnection();
  }
}

void NETUserGet::connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {
  auto target = delegate;
  // Without a delegate the reply is not parsed at all.
  if (!target) return;
  parseReplyThen([this, target](const std::shared_ptr<json>& reply) {
    const json* payload = reply ? json_helper::Member(*reply, "data") : nullptr;
    // Success is checked before the user is built, so a failed reply yields no user even when it
    // carries data.
    auto user = reply && IsSuccess(*reply) ? makeUserFromData(payload) : nullptr;
    if (user) {
      target->doneGetUser(user);
    } else {
      target->failedGetUser();
    }
  });
}

void NETUserGet::didFailWithError(const platform::Error& error) {
  // A transport error goes to its own callback, apart from a reply that came but failed.
  if (delegate) delegate->failedGetUserConnection();
}

std::shared_ptr<UserData> NETUserGet::getUserSync(const std::string& userID) {
  auto reply = GetConnectionSync(Path("users", userID));
  const json* payload = reply ? json_helper::Member(*reply, "data") : nullptr;
  // A reply without a user gives none, rather than an empty user that would replace a profile.
  return makeUserFromData(payload);
}
