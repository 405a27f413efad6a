/*
 * Fetches one page of follow relations asynchronously and turns it into users. getFollower builds
 * the path and the 1-based page query, and connection_didReceiveResponse keeps the response
 * without any alert. connectionDidFinishLoading judges the status, then parses through
 * parseReplyThen and checks "success". makeUsers picks the side of each relation that isFrom
 * names.
 */
#include "Services/NETFollower.h"

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Services/JSONHelper.h"
#include "Services/UserData.h"

using nlohmann::json;

void NETFollower::getFollower(const std::string& userID, int limit, int page, bool isFrom) {
  this->isFrom = isFrom;
  const std::string path = Path(isFrom ? "follows/from" : "follows/to", userID);
  // The caller's 0-based page becomes the service's 1-based one: page 0 with limit 20 gives
  // "page=1&limit=20".
  const std::string query = platform::Fmt("page=%d&limit=%d", page + 1, limit);
  if (!startConnection(MakeRequest("GET", path, query))) {
    if (delegate) delegate->failedGetFollower();
  }
}

void NETFollower::connection_didReceiveResponse(
    const std::shared_ptr<platform::URLConnection>& conn, const platform::URLResponse& response) {
  // The base handler is not called, so a 401 neither asks for a new login nor shows an alert.
  data.clear();
  httpResponse = response;
}

std::vector<std::shared_ptr<UserData>> NETFollower::makeUsers(const nlohmann::json& data,
                                                              bool isFrom) {
  std::vector<std::shared_ptr<UserData>> users;
  if (!data.is_array()) return users;
  for (const auto& element : data) {
    if (!element.is_object() || element.empty()) continue;
    const json* side = json_helper::Member(element, isFrom ? "to_user" : "from_user");
    auto user = std::make_shared<UserData>();
    user->makeUserFromDictionary(side && side->is_object() ? side : nullptr);
    users.push_back(std::move(user));
  }
  return users;
}

void NETFollower::connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {
  auto target = delegate;
  if (!target) return;
  // The status is read before the parse, which may end later; a status of 300 still counts as
  // good, and no response at all counts as failure.
  const bool statusOK = httpResponse && httpResponse->statusCode <= 300;
  parseReplyThen([this, target, statusOK](const std::shared_ptr<json>& reply) {
    if (!statusOK || !reply || !IsSuccess(*reply)) {
      target->failedGetFollower();
      return;
    }
    static const json kNone;
    const json* payload = json_helper::Member(*reply, "data");
    target->doneGetFollower(makeUsers(payload ? *payload : kNone, isFrom));
  });
}

void NETFollower::didFailWithError(const platform::Error& error) {
  if (delegate) delegate->failedGetFollower();
}
