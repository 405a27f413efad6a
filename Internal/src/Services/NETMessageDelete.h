#pragma once
// Deleting a post: DELETE /posts/<id>.json, sent on the calling thread.
#include <nlohmann/json_fwd.hpp>

#include "Services/NETBase.h"

class NETMessageDelete : public NETBase {
 public:
  // True when the reply says success, whatever the HTTP status. A transport failure shows "Error"
  // with its description. A post without an id is never sent and gives false.
  bool deleteSync(const nlohmann::json& postId);
  // After deleteSync answered false: the service answered that it holds no such post (HTTP 404),
  // because its author deleted it meanwhile on another device.
  bool gone() const { return gone_; }

 private:
  bool gone_ = false;
};
