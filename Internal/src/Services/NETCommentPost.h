#pragma once
// A new voice comment on a post: POST /comments/<post id>.json, sent on the calling thread.
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "Services/NETBase.h"

class CommentData;

class NETCommentPost : public NETBase {
 public:
  // Sends `comment` to its post (`parent_id`) with the device's current position (0, 0 while none
  // is known). The comment's absent texts become empty texts in the comment itself. True when the
  // reply says success; a transport failure shows "Error" with its description. The id of the new
  // comment in the reply's "data", when there is one, becomes the comment's `data_id`.
  static bool postToServer(const std::shared_ptr<CommentData>& comment);

  // The JSON body for `comment` at the given position.
  static nlohmann::json makeBody(const CommentData& comment, double latitude, double longitude);
};
