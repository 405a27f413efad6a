#pragma once
// Told of a voice comment once it has been posted (the post detail adds it to its list).
#include <memory>

class CommentData;

class UICommentEditorDelegate {
 public:
  virtual ~UICommentEditorDelegate() = default;
  virtual void requestAddComment(const std::shared_ptr<CommentData>& comment) = 0;
};
