/*
 * Fetches pictures over HTTP for callers identified by an opaque target pointer and keeps decoded
 * images in a size-bounded least-recently-used cache. loadImage answers from the cache at once or
 * attaches the target to a Fetch for that URL, so concurrent requests for one URL share one
 * connection, and targets_ records which URL each target waits for so that a newer request or a
 * cancel can detach it. A Fetch follows redirects and enforces the body and pixel limits, posting
 * failures to the main run loop's next turn. It reports through finish, which caches a success and
 * calls the waiting actions.
 */
#include "Platform/services/image_loader.h"

#include <algorithm>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/url.h"
#include "Platform/foundation/url_connection.h"

namespace platform {

// ---- ImageCache

std::size_t ImageCache::CostOf(const Image& image) {
  // Costs four bytes a pixel, with negative sizes counted as 0: a 100x50 image costs 20000.
  return std::size_t(std::max(image.pixelWidth(), 0)) *
         std::size_t(std::max(image.pixelHeight(), 0)) * 4;
}

std::shared_ptr<Image> ImageCache::imageForKey(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Moves the hit to the front without invalidating iterators, so the back stays the least
  // recently used.
  lru_.splice(lru_.begin(), lru_, it->second);
  return it->second->second;
}

void ImageCache::setImage(const std::string& key, std::shared_ptr<Image> image) {
  // Replacing a key first removes its old entry and cost, so a null image just removes the key.
  removeImage(key);
  if (!image) return;
  const std::size_t cost = CostOf(*image);
  // An image larger than the whole budget is never stored, since it would evict everything and
  // then itself.
  if (cost > maxBytes_) return;
  lru_.emplace_front(key, std::move(image));
  index_[key] = lru_.begin();
  bytes_ += cost;
  trim();
}

void ImageCache::removeImage(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  bytes_ -= CostOf(*it->second->second);
  lru_.erase(it->second);
  index_.erase(it);
}

void ImageCache::clear() {
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

void ImageCache::setMaxBytes(std::size_t maxBytes) {
  maxBytes_ = maxBytes;
  trim();
}

// Evicts from the back, least recently used first, until the total fits.
void ImageCache::trim() {
  while (bytes_ > maxBytes_ && !lru_.empty()) removeImage(lru_.back().first);
}

// ---- limits

bool IsLoadableImageURL(const std::string& url) {
  const auto u = URL::Parse(url);
  // Accepts only URLs that parse, that URL::isHTTP accepts, and that have a non-empty host.
  return u && u->isHTTP() && !u->host().empty();
}

std::shared_ptr<Image> DecodeImageWithinLimits(const Bytes& data, const ImageLoaderLimits& limits,
                                               std::string* error) {
  if (data.empty()) {
    if (error) *error = "no data";
    return nullptr;
  }
  // The byte limit is checked before decoding, the pixel limits after.
  if (data.size() > limits.maxBodyBytes) {
    if (error) *error = "the picture is too long";
    return nullptr;
  }
  auto image = Image::decode(data, 1, error);
  if (!image) return nullptr;
  // Zero-sized results are refused, as are those exceeding maxPixelDimension on either side.
  if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0 ||
      image->pixelWidth() > limits.maxPixelDimension ||
      image->pixelHeight() > limits.maxPixelDimension) {
    if (error) *error = "the picture is too large";
    return nullptr;
  }
  return image;
}

namespace {

// Where a redirect's Location leads from `base`; nullopt when it is no URL.
std::optional<std::string> ResolveLocation(const URL& base, const std::string& location) {
  if (location.empty()) return std::nullopt;
  // A location with its own scheme counts as absolute and is returned as given.
  if (auto u = URL::Parse(location); u && !u->scheme().empty()) return location;
  std::string authority = base.host();
  if (base.port()) {
    authority.push_back(':');
    authority.append(std::to_string(*base.port()));
  }
  std::string scheme = base.scheme();
  if (location.rfind("//", 0) == 0) return scheme.append(":").append(location);
  if (location[0] == '/') return scheme.append("://").append(authority).append(location);
  std::string dir = base.percentEncodedPath();
  const auto slash = dir.rfind('/');
  dir = slash == std::string::npos ? "/" : dir.substr(0, slash + 1);
  return base.scheme() + "://" + authority + dir + location;
}

}  // namespace

// ---- one fetch of one URL, shared by the targets that wait for it

class ImageLoader::Fetch : public std::enable_shared_from_this<Fetch> {
 public:
  Fetch(std::weak_ptr<ImageLoader> loader, std::string key)
      : loader_(std::move(loader)), key_(std::move(key)) {}
  // Destruction cancels any open connection.
  ~Fetch() { stop(); }

  // The targets and their completions in request order; ImageLoader adds and removes them.
  std::vector<Waiter> waiters;

  void begin() { start(key_); }

  void stop() {
    // Cancels and drops the connection and any partial body, so a later start begins clean.
    if (connection_) connection_->cancel();
    connection_.reset();
    data_.clear();
  }

 private:
  // Forwards the connection's callbacks while the fetch lives.
  class Forwarder : public URLConnectionDelegate {
   public:
    explicit Forwarder(std::weak_ptr<Fetch> fetch) : fetch_(std::move(fetch)) {}
    void didReceiveResponse(const std::shared_ptr<URLConnection>& c,
                            const URLResponse& response) override {
      // The connection_ == c checks drop callbacks from a connection that this fetch has already
      // replaced on a redirect or stopped.
      if (auto f = fetch_.lock(); f && f->connection_ == c) f->response(response);
    }
    void didReceiveData(const std::shared_ptr<URLConnection>& c, const Bytes& data) override {
      if (auto f = fetch_.lock(); f && f->connection_ == c) f->received(data);
    }
    void didFailWithError(const std::shared_ptr<URLConnection>& c, const Error& error) override {
      if (auto f = fetch_.lock(); f && f->connection_ == c) {
        Log("ImageLoader: " + error.localizedDescription + " " + f->key_);
        f->end(nullptr);
      }
    }
    void didFinishLoading(const std::shared_ptr<URLConnection>& c) override {
      if (auto f = fetch_.lock(); f && f->connection_ == c) f->finished();
    }

   private:
    std::weak_ptr<Fetch> fetch_;
  };

  const ImageLoaderLimits& limits() const {
    // When the loader is gone the default limits apply, so a fetch that outlives it still has
    // bounds to check against.
    static const ImageLoaderLimits defaults;
    auto loader = loader_.lock();
    return loader ? loader->limits_ : defaults;
  }

  void start(const std::string& url) {
    // A redirect calls start again; stopping first drops the previous connection and its data.
    stop();
    if (!IsLoadableImageURL(url)) {
      Log("ImageLoader: not a picture to fetch: " + url);
      failLater();
      return;
    }
    url_ = url;
    URLRequest request(url, limits().timeout);
    request.cachePolicy = 0;
    // The forwarder holds only a weak reference, so the connection does not keep the fetch alive.
    connection_ = URLConnection::start(request, std::make_shared<Forwarder>(weak_from_this()));
  }

  // Failures are reported on the loop's next turn, never inside the caller's own call.
  void failLater() {
    std::weak_ptr<Fetch> weak = weak_from_this();
    RunLoop::main().post([weak] {
      // Skipped when the fetch has been dropped in the meantime, for instance by a cancel.
      if (auto f = weak.lock()) f->end(nullptr);
    });
  }

  void response(const URLResponse& response) {
    // Each response starts a new body, so bytes from a redirect's response are not kept.
    data_.clear();
    const int status = response.statusCode;
    if (status >= 300 && status < 400) {
      const auto location = response.headers.get("Location");
      const auto base = URL::Parse(url_);
      const auto next = location && base ? ResolveLocation(*base, *location) : std::nullopt;
      // ++redirects_ counts each hop; a missing or unresolvable Location, too many hops, or a
      // target that is not a loadable HTTP URL fails the fetch.
      if (!next || ++redirects_ > limits().maxRedirects || !IsLoadableImageURL(*next)) {
        Log("ImageLoader: redirect refused for " + key_);
        stop();
        failLater();
        return;
      }
      start(*next);
      return;
    }
    if (status < 200 || status >= 300) {
      Log("ImageLoader: status " + std::to_string(status) + " for " + key_);
      stop();
      failLater();
      return;
    }
    // A declared length over the limit fails early; an undeclared length is checked as the data
    // arrives.
    if (response.expectedContentLength > 0 &&
        std::uint64_t(response.expectedContentLength) > limits().maxBodyBytes) {
      Log("ImageLoader: picture too long: " + key_);
      stop();
      failLater();
    }
  }

  void received(const Bytes& data) {
    // The total is checked before appending, so the buffer never grows past maxBodyBytes.
    if (data_.size() + data.size() > limits().maxBodyBytes) {
      Log("ImageLoader: picture too long: " + key_);
      stop();
      failLater();
      return;
    }
    data_.insert(data_.end(), data.begin(), data.end());
  }

  void finished() {
    connection_.reset();
    std::string error;
    // Decode errors are logged and reported as a null image.
    auto image = DecodeImageWithinLimits(data_, limits(), &error);
    if (!image) Log("ImageLoader: no picture at " + key_ + ": " + error);
    data_.clear();
    end(std::move(image));
  }

  void end(std::shared_ptr<Image> image) {
    connection_.reset();
    // Reports to the loader, which removes the fetch and calls its waiters; nothing happens if the
    // loader is gone.
    if (auto loader = loader_.lock()) loader->finish(key_, std::move(image));
  }

  std::weak_ptr<ImageLoader> loader_;
  std::string key_;
  std::string url_;
  int redirects_ = 0;
  Bytes data_;
  std::shared_ptr<URLConnection> connection_;
};

// ---- ImageLoader

namespace {
std::shared_ptr<ImageLoader>& SharedLoader() {
  struct Tag;
  return PlatformValue<Tag, std::shared_ptr<ImageLoader>>();
}
}  // namespace

std::shared_ptr<ImageLoader> ImageLoader::shared() {
  auto& loader = SharedLoader();
  // Created on the first call; sharedIfAny returns whatever is held without creating one, and
  // resetShared drops the held loader.
  if (!loader) loader = std::make_shared<ImageLoader>();
  return loader;
}

std::shared_ptr<ImageLoader> ImageLoader::sharedIfAny() { return SharedLoader(); }

void ImageLoader::resetShared() { SharedLoader().reset(); }

ImageLoader::ImageLoader() = default;

ImageLoader::~ImageLoader() {
  // Cancels each fetch's connection as the loader goes away.
  for (auto& [url, fetch] : fetches_) fetch->stop();
}

std::shared_ptr<Image> ImageLoader::cachedImageForURL(const std::string& url) {
  return cache_.imageForKey(url);
}

void ImageLoader::loadImage(const std::string& url, const void* target, Completion action) {
  // A target waits for at most one URL: any earlier request from it is cancelled first, even one
  // for the same URL.
  cancelLoadingForTarget(target);
  if (auto image = cache_.imageForKey(url)) {
    // Cache hits complete synchronously, inside this call.
    if (action) action(image);
    return;
  }
  auto& fetch = fetches_[url];
  const bool fresh = !fetch;
  // Only the first request for a URL creates a Fetch; later ones join its waiters and share its
  // result.
  if (fresh) fetch = std::make_shared<Fetch>(weak_from_this(), url);
  fetch->waiters.push_back({target, std::move(action)});
  targets_[target] = url;
  if (fresh) {
    ++started_;
    // A local reference keeps the fetch alive through begin() even if its map entry is removed
    // meanwhile.
    auto keep = fetch;
    keep->begin();
  }
}

std::optional<std::string> ImageLoader::loadingURLForTarget(const void* target) const {
  auto it = targets_.find(target);
  if (it == targets_.end()) return std::nullopt;
  return it->second;
}

void ImageLoader::cancelLoading(const std::string& url, const void* target) {
  auto t = targets_.find(target);
  // Ignored unless the target is waiting for this very URL.
  if (t == targets_.end() || t->second != url) return;
  targets_.erase(t);
  auto it = fetches_.find(url);
  if (it == fetches_.end()) return;
  auto& waiters = it->second->waiters;
  std::erase_if(waiters, [target](const Waiter& w) { return w.target == target; });
  // When the last waiter leaves, the connection is cancelled; the fetch leaves the map before
  // stop.
  if (waiters.empty()) {
    auto fetch = std::move(it->second);
    fetches_.erase(it);
    fetch->stop();
  }
}

void ImageLoader::cancelLoadingForTarget(const void* target) {
  if (auto url = loadingURLForTarget(target)) cancelLoading(*url, target);
}

void ImageLoader::finish(const std::string& url, std::shared_ptr<Image> image) {
  auto it = fetches_.find(url);
  if (it == fetches_.end()) return;
  auto fetch = std::move(it->second);
  fetches_.erase(it);
  // Waiters are moved out and the fetch leaves the map before any action runs, so an action may
  // start a new load for the same URL.
  auto waiters = std::move(fetch->waiters);
  for (const auto& w : waiters) {
    auto t = targets_.find(w.target);
    // Only entries still pointing at this URL are cleared.
    if (t != targets_.end() && t->second == url) targets_.erase(t);
  }
  // Failures are not cached, so a later request fetches again; each waiter with an action receives
  // the image or null.
  if (image) cache_.setImage(url, image);
  for (const auto& w : waiters)
    if (w.action) w.action(image);
}

}  // namespace platform
