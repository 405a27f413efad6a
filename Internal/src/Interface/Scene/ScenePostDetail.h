#pragma once
// A post's detail. Until its screen is built it stands as a placeholder that names itself and
// keeps the id of the post it shows.
#include <nlohmann/json.hpp>

#include "Platform/ui/storyboard.h"

class ScenePostDetail : public platform::PlaceholderViewController {
 public:
  ScenePostDetail() : platform::PlaceholderViewController("ScenePostDetail") {}
  void setStringPostData(nlohmann::json id) { postID_ = std::move(id); }
  const nlohmann::json& postID() const { return postID_; }

 private:
  nlohmann::json postID_;
};
