// The readers of the service's replies: plain functions from a reply's bytes or JSON to the
// model's objects. They live apart from the connection code so that they build and run alone (the
// fuzz targets under fuzz/ link only these and the model classes).
#include <nlohmann/json.hpp>

#include "Services/ActivityData.h"
#include "Services/CommentData.h"
#include "Services/JSONHelper.h"
#include "Services/NETActivityGet.h"
#include "Services/NETBase.h"
#include "Services/NETGetComment.h"
#include "Services/NETMessageGet.h"
#include "Services/NETNotificationGet.h"
#include "Services/NETUserGet.h"
#include "Services/NotifyData.h"
#include "Services/PostData.h"
#include "Services/UserData.h"

using nlohmann::json;

bool NETBase::IsSuccess(const nlohmann::json& reply) {
  return reply.is_object() && json_helper::Member(reply, "success") &&
         json_helper::Bool(reply, "success");
}

std::shared_ptr<json> NETBase::ParseReply(const platform::Bytes& bytes) {
  auto parsed = json_helper::Parse(bytes.data(), bytes.size());
  if (!parsed) return nullptr;
  return std::make_shared<json>(std::move(*parsed));
}

JSONDelegate::PostArray NETMessageGet::makePostDataArray(const nlohmann::json& data) {
  JSONDelegate::PostArray posts;
  if (!data.is_array()) return posts;
  posts.reserve(data.size());
  for (const auto& element : data) {
    if (element.is_object()) posts.push_back(PostData::makePostDataFromJSON(element));
  }
  return posts;
}

JSONDelegate::PostArray NETMessageGet::makePostDataArrayFromReply(const platform::Bytes& reply) {
  using Event = nlohmann::json::parse_event_t;
  JSONDelegate::PostArray posts;
  // Read as ParseReply reads it: a reply nested too deeply is not one.
  if (!json_helper::NestingWithinLimit(reply.data(), reply.size())) return posts;
  bool afterDataKey = false;  // the last member name read in the reply object was "data"
  bool inDataList = false;
  auto onEvent = [&](int depth, Event event, nlohmann::json& parsed) -> bool {
    if (depth == 1) {
      switch (event) {
        case Event::key:
          afterDataKey = parsed.is_string() && parsed.get_ref<const std::string&>() == "data";
          return true;
        case Event::array_start:
          // A repeated "data" member replaces the earlier one, as it does in a parsed tree.
          if (afterDataKey) posts.clear();
          inDataList = afterDataKey;
          afterDataKey = false;
          return true;
        case Event::array_end:
          if (!inDataList) return true;
          inDataList = false;
          return false;  // the posts are made; the emptied list is not needed
        case Event::object_start:
        case Event::value:
          if (afterDataKey) posts.clear();  // "data" that is not a list holds no posts
          afterDataKey = false;
          return true;
        default:
          return true;
      }
    }
    if (inDataList && depth == 2) {
      if (event == Event::object_end) {
        posts.push_back(PostData::makePostDataFromJSON(parsed));
        return false;
      }
      // Elements that are not objects are skipped.
      if (event == Event::value || event == Event::array_end) return false;
    }
    return true;
  };
  auto parsed = nlohmann::json::parse(reply.begin(), reply.end(), onEvent, false);
  if (parsed.is_discarded() || !parsed.is_object()) posts.clear();
  return posts;
}

PostData::CommentPage NETGetComment::makeCommentPage(
    const nlohmann::json& data, const std::shared_ptr<nlohmann::json>& parentId) {
  PostData::CommentPage page;
  if (!data.is_array()) return page;
  for (const auto& element : data) {
    if (!element.is_object()) continue;
    auto comment = CommentData::makeCommentDataFromJSON(element);
    if (parentId) comment->parent_id = std::make_shared<nlohmann::json>(*parentId);
    page.push_back(std::move(comment));
  }
  return page;
}

std::vector<std::shared_ptr<ActivityData>> NETActivityGet::makeActivityArray(
    const nlohmann::json& data) {
  std::vector<std::shared_ptr<ActivityData>> list;
  if (!data.is_array()) return list;
  list.reserve(data.size());
  for (const auto& element : data) {
    if (element.is_object()) list.push_back(ActivityData::makeActivityDataFromDic(element));
  }
  return list;
}

std::vector<std::shared_ptr<NotifyData>> NETNotificationGet::makeNotifyArray(
    const nlohmann::json& data) {
  std::vector<std::shared_ptr<NotifyData>> list;
  if (!data.is_array()) return list;
  list.reserve(data.size());
  for (const auto& element : data) {
    if (element.is_object()) list.push_back(NotifyData::makeNotifyDataFromDic(element));
  }
  return list;
}

std::shared_ptr<UserData> NETUserGet::makeUserFromData(const nlohmann::json* payload) {
  if (!payload || !payload->is_object()) return nullptr;
  auto user = std::make_shared<UserData>();
  user->makeUserFromDictionary(*payload);
  if (!user->user_id || user->user_id->empty()) return nullptr;
  return user;
}
