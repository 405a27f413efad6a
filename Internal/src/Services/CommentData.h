#pragma once
// One voice comment of a post, as the service's API returns it.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

class UserData;

class CommentData {
 public:
  // The post the comment answers (same JSON type as the post's id); set by the caller.
  std::shared_ptr<nlohmann::json> parent_id;
  std::shared_ptr<nlohmann::json> data_id;
  std::optional<std::string> comment;
  std::optional<std::string> soundURL;
  std::optional<std::string> imageURL;
  std::optional<std::string> thumbURL;
  double create_date = 0;
  std::shared_ptr<UserData> userData;

  // A new comment from one comment object of a reply; a number in "comment" becomes its
  // integer text.
  static std::shared_ptr<CommentData> makeCommentDataFromJSON(const nlohmann::json& json);
};
