#pragma once
// Deleting a post: DELETE /posts/<id>.json, sent on the calling thread.
#include <nlohmann/json_fwd.hpp>

#include "Services/NETBase.h"

class NETMessageDelete : public NETBase {
 public:
  // True when the reply says success. A transport failure shows "Error" with its description; the
  // HTTP status is not looked at. A post without an id is never sent and gives false.
  bool deleteSync(const nlohmann::json& postId);
};
