#pragma once
// Deleting a comment: DELETE /comments/<comment id>.json, sent on the calling thread.
#include <memory>

#include "Services/NETBase.h"

class CommentData;

class NETCommentDelete : public NETBase {
 public:
  // True when the reply says success; a transport failure shows "Error" with its description.
  // A comment without an id (one just posted) is never sent and gives false.
  bool onDelete(const std::shared_ptr<CommentData>& comment);
  // After onDelete answered false: the service answered that it holds no such comment (HTTP 404),
  // because its author or its post's author deleted it meanwhile, elsewhere.
  bool gone() const { return gone_; }

 private:
  bool gone_ = false;
};
