/*
 * Fetches one picture per loadImage call, buffers its bytes within the image loader's size limits,
 * decodes them and hands the result to each delegate still alive, or falls back to the default
 * picture and reports failure. Connection callbacks come through a Forwarder that holds the loader
 * weakly. Each loadImage aborts the previous connection and takes a new generation, so a deferred
 * failure from an earlier call is ignored.
 */
#include "Interface/View/UIImageAsyncLoader.h"

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/services/image_loader.h"

// Forwards the connection's callbacks while the loader lives.
class UIImageAsyncLoader::Forwarder : public platform::URLConnectionDelegate {
 public:
  explicit Forwarder(std::weak_ptr<UIImageAsyncLoader> loader) : loader_(std::move(loader)) {}
  void didReceiveResponse(const std::shared_ptr<platform::URLConnection>& c,
                          const platform::URLResponse& response) override {
    if (auto l = mine(c)) l->didReceiveResponse(response);
  }
  void didReceiveData(const std::shared_ptr<platform::URLConnection>& c,
                      const platform::Bytes& data) override {
    if (auto l = mine(c)) l->didReceiveData(data);
  }
  void didFailWithError(const std::shared_ptr<platform::URLConnection>& c,
                        const platform::Error& error) override {
    if (auto l = mine(c)) {
      platform::Log("UIImageAsyncLoader: " + error.localizedDescription);
      l->didFailWithError();
    }
  }
  void didFinishLoading(const std::shared_ptr<platform::URLConnection>& c) override {
    if (auto l = mine(c)) l->didFinishLoading();
  }

 private:
  std::shared_ptr<UIImageAsyncLoader> mine(const std::shared_ptr<platform::URLConnection>& c) {
    auto l = loader_.lock();
    // Null once the loader is gone or connection_ was reset or replaced; abort clears connection_,
    // so callbacks after a finish or failure go nowhere.
    return l && l->connection_ == c ? l : nullptr;
  }
  std::weak_ptr<UIImageAsyncLoader> loader_;
};

UIImageAsyncLoader::~UIImageAsyncLoader() {
  if (connection_) connection_->cancel();
  delegates_.clear();
}

std::vector<std::shared_ptr<UIImageAsyncLoaderDelegate>> UIImageAsyncLoader::liveDelegates() {
  // Strong copies are made first, so a delegate that adds another during a callback does not
  // change the list being walked; expired entries are skipped but stay in delegates_.
  std::vector<std::shared_ptr<UIImageAsyncLoaderDelegate>> out;
  for (auto& w : delegates_)
    if (auto d = w.lock()) out.push_back(std::move(d));
  return out;
}

void UIImageAsyncLoader::addDelegate(const std::shared_ptr<UIImageAsyncLoaderDelegate>& delegate) {
  if (!delegate) return;
  if (isDataLoaded_) {
    // Already loaded: this delegate is answered now, with a picture that is null after a failed
    // decode, and is not kept.
    delegate->doneDownLoad(image_);
    return;
  }
  delegates_.push_back(delegate);
}

void UIImageAsyncLoader::loadImage(
    const std::string& url, std::shared_ptr<platform::Image> defaultImage,
    const std::shared_ptr<UIImageAsyncLoaderDelegate>& destDelegate) {
  abort();
  // The posted failure below checks this generation, so a later loadImage voids it.
  const auto generation = ++generation_;
  // A loader used again must not hand its earlier picture to the new delegate.
  isDataLoaded_ = false;
  addDelegate(destDelegate);
  defaultImage_ = defaultImage;
  image_ = std::move(defaultImage);
  data_.clear();
  if (!platform::IsLoadableImageURL(url)) {
    platform::Log("UIImageAsyncLoader: not a picture to fetch: " + url);
    // Reported on the loop's next turn, as a failed connection would be.
    std::weak_ptr<UIImageAsyncLoader> weak = weak_from_this();
    platform::RunLoop::main().post([weak, generation] {
      auto self = weak.lock();
      if (self && self->generation_ == generation && !self->isDataLoaded_) self->didFailWithError();
    });
    return;
  }
  platform::URLRequest request(url, 30);
  request.cachePolicy = 0;
  connection_ =
      platform::URLConnection::start(request, std::make_shared<Forwarder>(weak_from_this()));
}

void UIImageAsyncLoader::didReceiveResponse(const platform::URLResponse& response) {
  data_.clear();
  const platform::ImageLoaderLimits limits;
  // Example: status 404, or a declared length above maxBodyBytes, fails before any body arrives; a
  // length of 0 or less is not checked here, and didReceiveData bounds the body.
  if (response.statusCode < 200 || response.statusCode >= 300 ||
      (response.expectedContentLength > 0 &&
       std::uint64_t(response.expectedContentLength) > limits.maxBodyBytes)) {
    platform::Log("UIImageAsyncLoader: no picture (status " + std::to_string(response.statusCode) +
                  ")");
    didFailWithError();
  }
}

void UIImageAsyncLoader::didReceiveData(const platform::Bytes& data) {
  const platform::ImageLoaderLimits limits;
  // The sum is checked before appending, so the buffer never grows past maxBodyBytes.
  if (data_.size() + data.size() > limits.maxBodyBytes) {
    platform::Log("UIImageAsyncLoader: picture too long");
    didFailWithError();
    return;
  }
  data_.insert(data_.end(), data.begin(), data.end());
}

void UIImageAsyncLoader::didFailWithError() {
  // keep holds the loader alive while delegates run, in case one drops its last reference.
  auto keep = shared_from_this();
  image_ = defaultImage_;
  abort();
  for (auto& d : liveDelegates()) d->failedDownLoad();
}

void UIImageAsyncLoader::didFinishLoading() {
  auto keep = shared_from_this();
  std::string error;
  image_ = platform::DecodeImageWithinLimits(data_, platform::ImageLoaderLimits{}, &error);
  if (!image_) platform::Log("UIImageAsyncLoader: no picture: " + error);
  // Marked loaded even when decoding failed, so later addDelegate calls get a null picture at once
  // instead of waiting.
  isDataLoaded_ = true;
  // Once decoded, the buffered bytes and the connection are no longer needed.
  abort();
  for (auto& d : liveDelegates()) d->doneDownLoad(image_);
}

void UIImageAsyncLoader::abort() {
  if (connection_) connection_->cancel();
  connection_.reset();
  data_.clear();
}
