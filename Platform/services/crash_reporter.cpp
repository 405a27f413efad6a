/*
 * Keeps one process-wide CrashReporter in the platform state, created on first use under a mutex.
 * startWithApiKey marks it started and records the call in the service log with the key redacted.
 */
#include "Platform/services/crash_reporter.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::shared_ptr<CrashReporter> instance;
};
Globals& G() { return PlatformState<Globals>(); }
}  // namespace

std::shared_ptr<CrashReporter> CrashReporter::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().instance) G().instance = std::make_shared<CrashReporter>();
  return G().instance;
}

void CrashReporter::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  // Replaces the instance rather than clearing it, so callers holding the old pointer keep the
  // old, possibly started object.
  G().instance = std::make_shared<CrashReporter>();
}

void CrashReporter::startWithApiKey(const std::string& apiKey) {
  started_ = true;
  ServiceLog::Instance()->record("crash", "startWithApiKey", {{"apiKey", Redacted(apiKey)}});
}

}  // namespace platform
