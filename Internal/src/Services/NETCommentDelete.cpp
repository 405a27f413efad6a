/*
 * Deletes one comment with a blocking DELETE and remembers whether the service answered 404, so a
 * caller can tell a comment already removed from a failure.
 */
#include "Services/NETCommentDelete.h"

#include <nlohmann/json.hpp>

#include "Services/CommentData.h"
#include "Services/JSONHelper.h"

bool NETCommentDelete::onDelete(const std::shared_ptr<CommentData>& comment) {
  if (!comment || !comment->data_id) return false;
  const auto id = json_helper::Text(*comment->data_id);
  // An id with no text form sends nothing and gives false.
  if (!id) return false;
  const SyncReply reply = SendSync(MakeRequest("DELETE", Path("comments", *id)));
  gone_ = reply.gone();
  return reply.success();
}
