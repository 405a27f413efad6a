#pragma once
// Stand-in until the record screen arrives: its comment-mode interface.
#include <memory>

#include "Interface/View/UICommentEditorDelegate.h"
#include "Platform/ui/storyboard.h"

class PostData;

class SceneVoiceRecord : public platform::PlaceholderViewController {
 public:
  SceneVoiceRecord() : platform::PlaceholderViewController("SceneVoiceRecord") {}
  std::shared_ptr<PostData> parentPost;
  std::weak_ptr<UICommentEditorDelegate> delegateComment;
};
