/*
 * Builds a CommentData from one comment object of a service reply. The id keeps its raw JSON
 * value, the other fields are read as text, and the author fills a new UserData, which stays empty
 * when "user" is missing. The creation time is the number in "created_unixtime".
 */
#include "Services/CommentData.h"

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Services/JSONHelper.h"
#include "Services/UserData.h"

namespace {

std::shared_ptr<nlohmann::json> JSONValue(const nlohmann::json& obj, const char* key) {
  const nlohmann::json* m = json_helper::Member(obj, key);
  return m ? std::make_shared<nlohmann::json>(*m) : nullptr;
}

}  // namespace

std::shared_ptr<CommentData> CommentData::makeCommentDataFromJSON(const nlohmann::json& json) {
  auto c = std::make_shared<CommentData>();
  c->data_id = JSONValue(json, "id");
  const nlohmann::json* comment = json_helper::Member(json, "comment");
  if (comment && comment->is_number()) {
    // The integer value as a 32-bit "%d" would write it.
    c->comment = platform::Fmt("%d", static_cast<std::int32_t>(json_helper::Int(*comment)));
  } else {
    c->comment = json_helper::Text(json, "comment");
  }
  c->soundURL = json_helper::Text(json, "voice");
  c->imageURL = json_helper::Text(json, "image");
  c->thumbURL = json_helper::Text(json, "thumb");
  c->userData = std::make_shared<UserData>();
  if (const nlohmann::json* user = json_helper::Member(json, "user"))
    c->userData->makeUserFromDictionary(*user);
  c->create_date = json_helper::Double(json, "created_unixtime");
  return c;
}
