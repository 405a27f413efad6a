#pragma once
// Stand-in until the like-by-voice screen arrives.
#include <memory>

#include "Platform/ui/storyboard.h"

class PostData;

class SceneVoiceLike : public platform::PlaceholderViewController {
 public:
  SceneVoiceLike() : platform::PlaceholderViewController("SceneVoiceLike") {}
  void setPostData(std::shared_ptr<PostData> post) { postData = std::move(post); }
  std::shared_ptr<PostData> postData;
};
