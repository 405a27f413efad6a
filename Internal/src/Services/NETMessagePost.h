#pragma once
// A new voice post: POST /posts/add.json with the text, the categories, the position and the URLs
// of the uploaded photo, thumbnail and voice. The outcome comes back on the main run loop.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Services/NETBase.h"

class PostDataResult;

class NETZentuPostDelegate {
 public:
  virtual ~NETZentuPostDelegate() = default;
  // The service took the post.
  virtual void donePost(const std::shared_ptr<PostDataResult>& result) {}
  // The post failed; `message` is the text to show.
  virtual void errorPost(const std::string& message) {}
};

class NETMessagePost : public NETBase {
 public:
  ~NETMessagePost() override;

  std::optional<std::string> mes;
  // Bit i set = category i + 1; -1 = all.
  std::int32_t cat = 0;
  float latitude = 0;
  float longitude = 0;
  std::optional<std::string> imageURL;
  std::optional<std::string> thumbnailURL;
  // "twitter-<id>", or the empty text without a Twitter id.
  std::string twitterDataID;
  std::optional<std::string> soundURL;
  std::shared_ptr<NETZentuPostDelegate> delegate;

  // Keeps the values of the post; nothing is sent yet.
  void makePostInterface(const std::optional<std::string>& mes, std::int32_t category,
                         float latitude, float longitude,
                         const std::optional<std::string>& imageURL,
                         const std::optional<std::string>& thumbnailURL,
                         const std::optional<std::string>& twitterDataID,
                         const std::optional<std::string>& soundURL);
  // Sends the post asynchronously; a post without any category is refused without a request.
  void postToServer();

  // The JSON body of the post as it is sent.
  nlohmann::json makeBody() const;

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  // A transport failure answers errorPost with the failure's description, without an alert.
  void connection_didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                                   const platform::Error& error) override;

  static constexpr const char* kPath = "/posts/add.json";
};
