/*
 * Reads a new post's id, keeping its JSON type, and its share address from a reply's data.
 */
#include "Services/PostDataResult.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"

std::shared_ptr<PostDataResult> PostDataResult::makePostDataResult(const nlohmann::json& data) {
  auto r = std::make_shared<PostDataResult>();
  // A missing id leaves dataID null.
  if (const nlohmann::json* id = json_helper::Member(data, "id"))
    r->dataID = std::make_shared<nlohmann::json>(*id);
  r->shareURL = json_helper::Text(data, "post_url");
  return r;
}
