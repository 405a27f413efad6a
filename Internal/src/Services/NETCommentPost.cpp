/*
 * Posts a comment to its parent post on the calling thread. makeBody turns the comment and a
 * position into the JSON body, and postToServer fills in absent texts and sends it through
 * PostConnectionSync. It then stores the new comment's id from the reply.
 */
#include "Services/NETCommentPost.h"

#include <nlohmann/json.hpp>

#include "Location/MyLocation.h"
#include "Services/CommentData.h"
#include "Services/Coord2D.h"
#include "Services/JSONHelper.h"

using nlohmann::json;

json NETCommentPost::makeBody(const CommentData& comment, double latitude, double longitude) {
  return json{{"thumb", comment.thumbURL.value_or("")},
              {"image", comment.imageURL.value_or("")},
              {"comment", comment.comment.value_or("")},
              {"voice", comment.soundURL.value_or("")},
              {"lat", latitude},
              {"lng", longitude}};
}

bool NETCommentPost::postToServer(const std::shared_ptr<CommentData>& comment) {
  if (!comment) return false;
  for (auto* text :
       {&comment->thumbURL, &comment->imageURL, &comment->comment, &comment->soundURL}) {
    // The empty strings are written back into the shared comment itself, so its later readers see
    // "" rather than nothing.
    if (!*text) *text = "";
  }
  const auto postId = comment->parent_id ? json_helper::Text(*comment->parent_id) : std::nullopt;
  if (!postId) return false;
  auto where = MyLocation::Instance()->getNowLocation();
  platform::Error error;
  auto reply = PostConnectionSync(Path("comments", *postId),
                                  makeBody(*comment, where->latitude(), where->longitude()),
                                  &error);
  // nullptr covers both a transport failure, which has already been alerted, and a reply whose
  // "success" is not true.
  if (!reply) return false;
  // The reply names the new comment: kept, so that its author can delete it at once.
  const nlohmann::json* data = json_helper::Member(*reply, "data");
  const nlohmann::json* id = data ? json_helper::Member(*data, "id") : nullptr;
  // An id whose text is empty leaves data_id as it was; a stored id keeps its JSON type.
  if (id && !json_helper::Text(*id).value_or("").empty())
    comment->data_id = std::make_shared<json>(*id);
  return true;
}
