#pragma once
// Loads one picture from a web URL for a list of delegates; a delegate added after the load has
// finished is given the picture at once. The URL must be http(s), the body is bounded and a body
// that does not decode gives no picture. Delegates are not kept alive by the loader (the view
// that owns a loader is usually its delegate). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/url_connection.h"
#include "Platform/graphics/image.h"

class UIImageAsyncLoaderDelegate {
 public:
  virtual ~UIImageAsyncLoaderDelegate() = default;
  // The picture (null when the body was no picture). Returns false when not implemented.
  virtual bool doneDownLoad(std::shared_ptr<platform::Image> image) { return false; }
  // The load failed. Returns false when not implemented.
  virtual bool failedDownLoad() { return false; }
};

class UIImageAsyncLoader : public std::enable_shared_from_this<UIImageAsyncLoader> {
 public:
  UIImageAsyncLoader() = default;
  ~UIImageAsyncLoader();
  UIImageAsyncLoader(const UIImageAsyncLoader&) = delete;
  UIImageAsyncLoader& operator=(const UIImageAsyncLoader&) = delete;

  // Starts loading `url`; `image` stands until the picture arrives and after a failure.
  void loadImage(const std::string& url, std::shared_ptr<platform::Image> defaultImage,
                 const std::shared_ptr<UIImageAsyncLoaderDelegate>& destDelegate);
  // Once the load has finished the delegate gets the picture at once; else it waits for it.
  void addDelegate(const std::shared_ptr<UIImageAsyncLoaderDelegate>& delegate);
  // Stops the load and drops the bytes received.
  void abort();

  std::shared_ptr<platform::Image> image() const { return image_; }
  std::shared_ptr<platform::Image> defaultImage() const { return defaultImage_; }
  bool isDataLoaded() const { return isDataLoaded_; }
  std::size_t delegateCount() const { return delegates_.size(); }
  bool isLoading() const { return connection_ != nullptr; }

 private:
  class Forwarder;
  void didReceiveResponse(const platform::URLResponse& response);
  void didReceiveData(const platform::Bytes& data);
  void didFailWithError();
  void didFinishLoading();
  std::vector<std::shared_ptr<UIImageAsyncLoaderDelegate>> liveDelegates();

  std::vector<std::weak_ptr<UIImageAsyncLoaderDelegate>> delegates_;
  std::shared_ptr<platform::Image> image_;
  std::shared_ptr<platform::Image> defaultImage_;
  platform::Bytes data_;
  std::shared_ptr<platform::URLConnection> connection_;
  bool isDataLoaded_ = false;
  std::uint64_t generation_ = 0;
};
