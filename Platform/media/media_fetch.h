#pragma once
// How player items get the bytes of http(s) URLs: a replaceable fetch function, so the media
// layer does not depend on how URLs are loaded and tests can answer as they like.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct MediaFetchResult {
  bool ok = false;
  std::vector<std::uint8_t> data;
  // Why the fetch failed (for the item's error).
  std::string error;
};

using MediaFetchCompletion = std::function<void(MediaFetchResult)>;
// Called on the main thread with an http(s) URL. Must call `done` exactly once, from any thread
// (also from inside the call), and must not need the main loop to turn before it does: a caller
// may block the main thread until the answer comes.
using MediaFetcher = std::function<void(const std::string& url, MediaFetchCompletion done)>;

// Replaces the fetcher; an empty function restores the built-in one.
void SetMediaFetcher(MediaFetcher fetcher);
// The fetcher in use. The built-in one downloads through URL loading (FetchData) on a global
// queue; only 2xx replies count.
MediaFetcher CurrentMediaFetcher();

}  // namespace platform
