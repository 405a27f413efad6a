#include "Services/NETMessageDelete.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"

bool NETMessageDelete::deleteSync(const nlohmann::json& postId) {
  const auto id = json_helper::Text(postId);
  if (!id) return false;
  platform::Error error;
  return DeleteConnectionSync(Path("posts", *id), &error) != nullptr;
}
