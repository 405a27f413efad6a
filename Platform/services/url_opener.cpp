#include "Platform/services/url_opener.h"

#include <nlohmann/json.hpp>

#include "Platform/base/shared_state.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/url.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
std::mutex gMutex;
std::shared_ptr<URLOpener> gInstance;
}  // namespace

std::shared_ptr<URLOpener> URLOpener::Instance() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gInstance) gInstance = std::make_shared<URLOpener>();
  return gInstance;
}

void URLOpener::resetInstance() {
  std::lock_guard<std::mutex> lock(gMutex);
  gInstance = std::make_shared<URLOpener>();
}

bool URLOpener::canOpen(const std::string& url) const {
  auto parsed = URL::Parse(url);
  if (!parsed || parsed->scheme().empty()) return false;
  return DeviceOptions::current()->canOpenScheme(parsed->scheme());
}

bool URLOpener::open(const std::string& url) {
  const bool opened = canOpen(url);
  if (opened) {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(url);
  }
  ServiceLog::Instance()->record("system", "openURL", {{"url", url}, {"opened", opened}});
  return opened;
}

std::vector<std::string> URLOpener::openedURLs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 =
    platform::RegisterReset(platform::ResetGroup::Platform, platform::URLOpener::resetInstance);
}  // namespace
