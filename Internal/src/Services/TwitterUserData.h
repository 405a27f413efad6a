#pragma once
// One person of the Twitter friends list.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

class TwitterUserData {
 public:
  // From a user object of the reply: "id_str", "screen_name", "name",
  // "profile_image_url_https"; a missing entry gives an empty text.
  static std::shared_ptr<TwitterUserData> initWithRestAPI(const nlohmann::json& user);

  std::string user_id;
  std::string screen_name;
  std::string user_name;
  std::string thumb_url;
};
