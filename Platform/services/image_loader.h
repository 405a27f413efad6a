#pragma once
// The asynchronous image loader with its shared cache: pictures fetched by URL for image views,
// kept in memory keyed by URL. Pictures come from other users, so only http(s) is fetched (after
// redirects too), the body and the decoded size are bounded, and a body that does not decode is
// "no image". The cache is bounded in bytes and drops the picture used longest ago first.
// Main thread only; every result is delivered on the main loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/foundation/url_request.h"
#include "Platform/graphics/image.h"

namespace platform {

// Pictures by key, bounded by the bytes of their pixels.
class ImageCache {
 public:
  static constexpr std::size_t kDefaultMaxBytes = 32u << 20;

  explicit ImageCache(std::size_t maxBytes = kDefaultMaxBytes) : maxBytes_(maxBytes) {}

  // The picture for `key` (and marks it used now), or null.
  std::shared_ptr<Image> imageForKey(const std::string& key);
  bool contains(const std::string& key) const { return index_.count(key) > 0; }
  // Keeps the picture, dropping the ones used longest ago until the bytes fit. A picture larger
  // than the whole bound is not kept.
  void setImage(const std::string& key, std::shared_ptr<Image> image);
  void removeImage(const std::string& key);
  void clear();

  std::size_t totalBytes() const { return bytes_; }
  std::size_t maxBytes() const { return maxBytes_; }
  void setMaxBytes(std::size_t maxBytes);
  std::size_t count() const { return index_.size(); }

  // What a picture costs in the cache: its pixels at 4 bytes each.
  static std::size_t CostOf(const Image& image);

 private:
  void trim();
  using Entry = std::pair<std::string, std::shared_ptr<Image>>;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
  std::size_t maxBytes_;
};

struct ImageLoaderLimits {
  // The longest body taken; a longer one is "no image".
  std::size_t maxBodyBytes = 8u << 20;
  // The largest picture side in pixels; a larger picture is "no image".
  int maxPixelDimension = 8192;
  // Redirects followed (to http(s) only).
  int maxRedirects = 5;
  // Seconds of silence before a load fails.
  double timeout = 30;
};

// True for http and https URLs with a host: the only pictures fetched.
bool IsLoadableImageURL(const std::string& url);
// The picture in `data` within `limits` (scale 1); null when it does not decode or is too large.
std::shared_ptr<Image> DecodeImageWithinLimits(const Bytes& data, const ImageLoaderLimits& limits,
                                               std::string* error = nullptr);

class ImageLoader : public std::enable_shared_from_this<ImageLoader> {
 public:
  // Receives the picture, or null when the load failed or gave no picture.
  using Completion = std::function<void(std::shared_ptr<Image>)>;

  // The process's loader, made on first use.
  static std::shared_ptr<ImageLoader> shared();
  // The process's loader if one was made (null otherwise); for callers that only cancel.
  static std::shared_ptr<ImageLoader> sharedIfAny();
  // Drops the process's loader (its loads are cancelled and its cache emptied).
  static void resetShared();

  ImageLoader();
  ~ImageLoader();
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  ImageCache& cache() { return cache_; }
  const ImageLoaderLimits& limits() const { return limits_; }
  void setLimits(ImageLoaderLimits limits) { limits_ = limits; }

  // The cached picture for the URL, or null.
  std::shared_ptr<Image> cachedImageForURL(const std::string& url);

  // Loads `url` for `target` (any pointer identifying the caller, usually the view): the
  // target's earlier load is cancelled first, and `action` later receives the picture (or null)
  // on the main loop, once. A cached picture is delivered at once, inside this call. Loads of
  // one URL for several targets share one fetch. The target must cancel before it goes away.
  void loadImage(const std::string& url, const void* target, Completion action);
  // The URL being loaded for `target`, if any.
  std::optional<std::string> loadingURLForTarget(const void* target) const;
  // Cancels the load of `url` for `target` (nothing happens when that is not what it loads).
  // The fetch stops when no target waits for it any more.
  void cancelLoading(const std::string& url, const void* target);
  // Cancels whatever `target` is loading.
  void cancelLoadingForTarget(const void* target);

  // Fetches running now, and started since the loader was made (tests and benchmarks).
  std::size_t runningFetchCount() const { return fetches_.size(); }
  std::size_t startedFetchCount() const { return started_; }

 private:
  class Fetch;
  friend class Fetch;
  struct Waiter {
    const void* target;
    Completion action;
  };
  void finish(const std::string& url, std::shared_ptr<Image> image);

  ImageCache cache_;
  ImageLoaderLimits limits_;
  std::map<std::string, std::shared_ptr<Fetch>> fetches_;
  std::map<const void*, std::string> targets_;
  std::size_t started_ = 0;
};

}  // namespace platform
