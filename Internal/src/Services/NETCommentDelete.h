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
};
