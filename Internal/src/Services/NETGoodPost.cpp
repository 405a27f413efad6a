/*
 * Sets or removes the current user's like on a post asynchronously. Both calls go through start,
 * which answers failedGoodPost when the connection cannot begin. LikeVolume reads the new total
 * from the finished reply regardless of "success".
 */
#include "Services/NETGoodPost.h"

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Services/JSONHelper.h"

using nlohmann::json;

namespace {

// An id with no text form gives "", so Path yields the empty id segment that startConnection
// refuses, and start reports the failure.
std::string IdText(const json& id) { return json_helper::Text(id).value_or(""); }

}  // namespace

void NETGoodPost::start(const SignatureRequest& request) {
  if (!startConnection(request) && delegate) delegate->failedGoodPost();
}

void NETGoodPost::postToServer(const nlohmann::json& postId, std::int32_t volume) {
  const json body = {{"post_id", postId}, {"volume", volume}};
  start(MakeRequest("POST", Path("likes", IdText(postId)), std::nullopt, &body));
}

void NETGoodPost::disableLike(const nlohmann::json& postId) {
  start(MakeRequest("DELETE", Path("likes", IdText(postId))));
}

std::optional<std::int32_t> NETGoodPost::LikeVolume(const nlohmann::json& reply) {
  const json* payload = json_helper::Member(reply, "data");
  if (!payload || !payload->is_object() || payload->empty()) return std::nullopt;
  const json* volume = json_helper::Member(*payload, "like_volume");
  if (!volume) return std::nullopt;
  if (volume->is_number()) return static_cast<std::int32_t>(json_helper::Int(*volume));
  // A numeric text counts as its number; any other value as none.
  if (volume->is_string() && platform::ParseDouble(volume->get<std::string>()))
    return static_cast<std::int32_t>(json_helper::Int(*volume));
  return std::nullopt;
}

void NETGoodPost::connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {
  auto target = delegate;
  if (!target) return;
  auto reply = ParseReply(data);
  // A body that is not JSON gives no volume and so answers failedGoodPost.
  const auto volume = reply ? LikeVolume(*reply) : std::nullopt;
  if (volume) {
    target->doneGoodPost(*volume);
  } else {
    target->failedGoodPost();
  }
}

void NETGoodPost::connection_didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                                              const platform::Error& error) {
  // This replaces the frame's handler entirely: the connection is cancelled and cleared, but no
  // "Error" alert is shown and didFailWithError is not called.
  cancel();
  if (delegate) delegate->failedGoodPost();
}
