/*
 * Builds a friend entry from one user object of Twitter's reply, copying four text entries and
 * using an empty text for any entry the helper does not find.
 */
#include "Services/TwitterUserData.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"

std::shared_ptr<TwitterUserData> TwitterUserData::initWithRestAPI(const nlohmann::json& user) {
  auto data = std::make_shared<TwitterUserData>();
  data->user_id = json_helper::Text(user, "id_str").value_or("");
  data->screen_name = json_helper::Text(user, "screen_name").value_or("");
  data->user_name = json_helper::Text(user, "name").value_or("");
  data->thumb_url = json_helper::Text(user, "profile_image_url_https").value_or("");
  return data;
}
