#include "Platform/media/media_fetch.h"

#include <mutex>

#include "Platform/base/context.h"
#include "Platform/base/dispatch.h"
#include "Platform/foundation/url_fetch.h"

namespace platform {

namespace {

struct Globals {
  std::mutex mutex;
  MediaFetcher fetcher;
};
Globals& G() { return PlatformState<Globals>(); }

// Seconds of silence after which a download gives up.
constexpr double kDownloadTimeout = 30.0;

// Downloads through URL loading on a global queue (the blocking fetch never holds the main loop).
void BuiltInFetch(const std::string& url, MediaFetchCompletion done) {
  DispatchQueue::global(DispatchQueue::Priority::Default).async([url, done = std::move(done)] {
    MediaFetchResult result;
    Error error;
    if (auto bytes = FetchData(url, kDownloadTimeout, &error)) {
      result.ok = true;
      result.data = std::move(*bytes);
    } else {
      result.error =
          error.localizedDescription.empty() ? "the download failed" : error.localizedDescription;
    }
    done(std::move(result));
  });
}

}  // namespace

void SetMediaFetcher(MediaFetcher fetcher) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().fetcher = std::move(fetcher);
}

MediaFetcher CurrentMediaFetcher() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (G().fetcher) return G().fetcher;
  return &BuiltInFetch;
}

}  // namespace platform
