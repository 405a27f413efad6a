#include "Platform/services/crash_reporter.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/shared_state.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
std::mutex gMutex;
std::shared_ptr<CrashReporter> gInstance;
}  // namespace

std::shared_ptr<CrashReporter> CrashReporter::Instance() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gInstance) gInstance = std::make_shared<CrashReporter>();
  return gInstance;
}

void CrashReporter::resetInstance() {
  std::lock_guard<std::mutex> lock(gMutex);
  gInstance = std::make_shared<CrashReporter>();
}

void CrashReporter::startWithApiKey(const std::string& apiKey) {
  started_ = true;
  ServiceLog::Instance()->record("crash", "startWithApiKey", {{"apiKey", Redacted(apiKey)}});
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 =
    platform::RegisterReset(platform::ResetGroup::Platform, platform::CrashReporter::resetInstance);
}  // namespace
