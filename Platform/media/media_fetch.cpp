#include "Platform/media/media_fetch.h"

#include <mutex>

namespace platform {

namespace {

std::mutex gMutex;
MediaFetcher gFetcher;

void BuiltInFetch(const std::string& url, MediaFetchCompletion done) {
  MediaFetchResult result;
  result.error = "URL loading is not available";
  done(std::move(result));
}

}  // namespace

void SetMediaFetcher(MediaFetcher fetcher) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFetcher = std::move(fetcher);
}

MediaFetcher CurrentMediaFetcher() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFetcher) return gFetcher;
  return &BuiltInFetch;
}

}  // namespace platform
