#pragma once
// The service's answer to a new post: its id and its web address.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

class PostDataResult {
 public:
  std::shared_ptr<nlohmann::json> dataID;
  std::optional<std::string> shareURL;

  // From the reply's "data" object: "id" and "post_url".
  static std::shared_ptr<PostDataResult> makePostDataResult(const nlohmann::json& data);
};
