#pragma once
// Stand-in of the analytics client: its settings, trackers, screen names and events are recorded
// in the service log (service "analytics"); nothing leaves the device.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AnalyticsTracker {
 public:
  explicit AnalyticsTracker(std::string trackingId) : trackingId_(std::move(trackingId)) {}
  const std::string& trackingId() const { return trackingId_; }

  // The screen name that later hits carry.
  void setScreenName(std::optional<std::string> name);
  std::optional<std::string> screenName() const;
  // A screen-view hit for the current screen name.
  void sendAppView();
  void sendEvent(const std::string& category, const std::string& action,
                 const std::optional<std::string>& label, std::optional<std::int64_t> value);

 private:
  const std::string trackingId_;
  mutable std::mutex mutex_;
  std::optional<std::string> screenName_;
};

class Analytics {
 public:
  static std::shared_ptr<Analytics> Instance();
  static void resetInstance();

  void setDispatchInterval(double seconds);
  void setTrackUncaughtExceptions(bool track);
  void setLoggerLevel(int level);
  // The tracker of `trackingId` (the same object for the same id); the first one made becomes the
  // default tracker.
  std::shared_ptr<AnalyticsTracker> trackerWithTrackingId(const std::string& trackingId);
  std::shared_ptr<AnalyticsTracker> defaultTracker() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<AnalyticsTracker>> trackers_;
  std::shared_ptr<AnalyticsTracker> defaultTracker_;
};

// Mixed into a screen that reports its analytics screen name each time it appears: the screen sets
// `screenName` and calls trackAppearance() from its did-appear handling.
class TrackedScreen {
 public:
  virtual ~TrackedScreen() = default;
  void setScreenName(std::optional<std::string> name) { trackedScreenName_ = std::move(name); }
  const std::optional<std::string>& screenName() const { return trackedScreenName_; }
  // With a screen name and a default tracker: sets the tracker's screen name and sends a screen
  // view. Otherwise nothing.
  void trackAppearance();

 private:
  std::optional<std::string> trackedScreenName_;
};

}  // namespace platform
