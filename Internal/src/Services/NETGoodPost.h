#pragma once
// Liking a post with a like volume (POST /likes/<post id>.json) or removing the own like (DELETE
// on the same path). Both answer the post's like volume as the service now counts it.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "Services/NETBase.h"

class NETGoodPostDelegate {
 public:
  virtual ~NETGoodPostDelegate() = default;
  // The post's total like volume now.
  virtual void doneGoodPost(std::int32_t volume) = 0;
  virtual void failedGoodPost() = 0;
};

class NETGoodPost : public NETBase {
 public:
  std::shared_ptr<NETGoodPostDelegate> delegate;

  // POST /likes/<id>.json {"post_id": <id, JSON type kept>, "volume": <volume>}.
  void postToServer(const nlohmann::json& postId, std::int32_t volume);
  // DELETE /likes/<id>.json.
  void disableLike(const nlohmann::json& postId);

  // The new total comes from the reply's "data" → "like_volume", whatever "success" says; a reply
  // without it (or not JSON) answers failedGoodPost.
  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  // A transport failure answers failedGoodPost without an alert.
  void connection_didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                                   const platform::Error& error) override;

  // The like volume of a reply; absent when the reply holds none (or one that is not a number).
  static std::optional<std::int32_t> LikeVolume(const nlohmann::json& reply);

 private:
  void start(const SignatureRequest& request);
};
