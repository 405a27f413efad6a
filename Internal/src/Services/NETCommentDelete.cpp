#include "Services/NETCommentDelete.h"

#include <nlohmann/json.hpp>

#include "Services/CommentData.h"
#include "Services/JSONHelper.h"

bool NETCommentDelete::onDelete(const std::shared_ptr<CommentData>& comment) {
  if (!comment || !comment->data_id) return false;
  const auto id = json_helper::Text(*comment->data_id);
  if (!id) return false;
  platform::Error error;
  return DeleteConnectionSync(Path("comments", *id), &error) != nullptr;
}
