/*
 * Deletes a post by its id text on the calling thread and remembers whether the reply reported the
 * post gone.
 */
#include "Services/NETMessageDelete.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"

bool NETMessageDelete::deleteSync(const nlohmann::json& postId) {
  const auto id = json_helper::Text(postId);
  if (!id) return false;
  const SyncReply reply = SendSync(MakeRequest("DELETE", Path("posts", *id)));
  gone_ = reply.gone();
  return reply.success();
}
