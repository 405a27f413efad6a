/*
 * Keeps one Analytics per platform state and makes each setting, tracker lookup and hit a
 * service-log record under "analytics". Trackers are created on demand and kept by tracking id.
 * Each tracker stores a screen name that its later app views and events carry. TrackedScreen
 * pushes its own name into the default tracker and sends a view when a screen appears.
 */
#include "Platform/services/analytics.h"

#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::shared_ptr<Analytics> instance;
};
Globals& G() { return PlatformState<Globals>(); }
const char kService[] = "analytics";

// Absent text becomes JSON null, so the record still carries the key.
nlohmann::ordered_json TextOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
}
}  // namespace

void AnalyticsTracker::setScreenName(std::optional<std::string> name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The name is stored before the record is made, and the record uses the argument rather than
    // re-reading it.
    screenName_ = name;
  }
  ServiceLog::Instance()->record(kService, "setScreenName",
                                 {{"tracker", trackingId_}, {"screenName", TextOrNull(name)}});
}

std::optional<std::string> AnalyticsTracker::screenName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screenName_;
}

void AnalyticsTracker::sendAppView() {
  // screenName() takes the tracker lock itself, so it is called here with no lock held.
  ServiceLog::Instance()->record(
      kService, "sendAppView",
      {{"tracker", trackingId_}, {"screenName", TextOrNull(screenName())}});
}

void AnalyticsTracker::sendEvent(const std::string& category, const std::string& action,
                                 const std::optional<std::string>& label,
                                 std::optional<std::int64_t> value) {
  ServiceLog::Instance()->record(
      kService, "sendEvent",
      {{"tracker", trackingId_},
       {"category", category},
       {"action", action},
       {"label", TextOrNull(label)},
       {"value", value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json()},
       {"screenName", TextOrNull(screenName())}});
}

std::shared_ptr<Analytics> Analytics::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().instance) G().instance = std::make_shared<Analytics>();
  return G().instance;
}

void Analytics::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().instance = std::make_shared<Analytics>();
}

void Analytics::setDispatchInterval(double seconds) {
  ServiceLog::Instance()->record(kService, "setDispatchInterval", {{"seconds", seconds}});
}

void Analytics::setTrackUncaughtExceptions(bool track) {
  ServiceLog::Instance()->record(kService, "setTrackUncaughtExceptions", {{"track", track}});
}

void Analytics::setLoggerLevel(int level) {
  ServiceLog::Instance()->record(kService, "setLoggerLevel", {{"level", level}});
}

std::shared_ptr<AnalyticsTracker> Analytics::trackerWithTrackingId(const std::string& trackingId) {
  // The lookup is recorded on every call, including repeats that return an existing tracker.
  ServiceLog::Instance()->record(kService, "trackerWithTrackingId", {{"trackingId", trackingId}});
  std::lock_guard<std::mutex> lock(mutex_);
  // Linear search under the lock. Asking for "A", then "B", then "A" again returns the first "A"
  // object on the third call, and leaves two trackers stored.
  for (const auto& t : trackers_)
    if (t->trackingId() == trackingId) return t;
  auto tracker = std::make_shared<AnalyticsTracker>(trackingId);
  trackers_.push_back(tracker);
  // Only the first tracker created becomes the default; later ones do not replace it on this
  // object.
  if (!defaultTracker_) defaultTracker_ = tracker;
  return tracker;
}

std::shared_ptr<AnalyticsTracker> Analytics::defaultTracker() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return defaultTracker_;
}

void TrackedScreen::trackAppearance() {
  // A screen without a name sends nothing and leaves the tracker's screen name as it was.
  if (!trackedScreenName_) return;
  // Reads the instance current at the time of the call. After resetInstance there is no default
  // tracker until trackerWithTrackingId is called again.
  auto tracker = Analytics::Instance()->defaultTracker();
  if (!tracker) return;
  tracker->setScreenName(trackedScreenName_);
  tracker->sendAppView();
}

}  // namespace platform
