/*
 * Keeps one process-wide opener, created lazily under a mutex. The opener asks the device options
 * whether a URL's scheme can be handed over, records each URL it hands over, and logs every
 * attempt, opened or not.
 */
#include "Platform/services/url_opener.h"

#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/url.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::shared_ptr<URLOpener> instance;
};
Globals& G() { return PlatformState<Globals>(); }
}  // namespace

std::shared_ptr<URLOpener> URLOpener::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  // Created on first use. resetInstance replaces it, but callers still holding the old opener keep
  // it and its record.
  if (!G().instance) G().instance = std::make_shared<URLOpener>();
  return G().instance;
}

void URLOpener::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().instance = std::make_shared<URLOpener>();
}

bool URLOpener::canOpen(const std::string& url) const {
  auto parsed = URL::Parse(url);
  // A URL that fails to parse or has no scheme, such as a relative path, is never openable.
  if (!parsed || parsed->scheme().empty()) return false;
  return DeviceOptions::current()->canOpenScheme(parsed->scheme());
}

bool URLOpener::open(const std::string& url) {
  const bool opened = canOpen(url);
  if (opened) {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(url);
  }
  // The log gets every attempt, refused ones included, with the outcome under "opened".
  ServiceLog::Instance()->record("system", "openURL", {{"url", url}, {"opened", opened}});
  return opened;
}

std::vector<std::string> URLOpener::openedURLs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

}  // namespace platform
