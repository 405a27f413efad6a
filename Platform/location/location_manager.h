#pragma once
// The device's location services. What the device knows (whether services are enabled, whether
// the application may use them, and the position it finds, if any) is set process-wide with
// LocationManager::setDeviceConfig, from the device options in a real run. A started manager
// reports on the main loop, at its next turn: the fix, or the error that stands in its way.
#include <memory>
#include <optional>
#include <vector>

#include "Platform/base/weak.h"
#include "Platform/location/location.h"

namespace platform {

enum class AuthorizationStatus {
  NotDetermined = 0,
  Restricted = 1,
  Denied = 2,
  Authorized = 3,
  AuthorizedWhenInUse = 4,
};

// What the device offers.
struct DeviceLocationConfig {
  bool servicesEnabled = true;
  AuthorizationStatus authorization = AuthorizationStatus::Authorized;
  // The position the device finds; none when it finds none.
  std::optional<Coordinate> fix;
  double horizontalAccuracy = 10.0;
};

class LocationManager;

// Called on the main thread.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // New positions, oldest first; the last one is the manager's location().
  virtual void didUpdateLocations(LocationManager& manager,
                                  const std::vector<Location>& locations) {}
  virtual void didFailWithError(LocationManager& manager, const LocationError& error) {}
};

class LocationManager {
 public:
  LocationManager() = default;
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  static void setDeviceConfig(DeviceLocationConfig config);
  static DeviceLocationConfig deviceConfig();
  static bool locationServicesEnabled();
  static AuthorizationStatus authorizationStatus();

  // Held weakly.
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
  double desiredAccuracy() const { return desiredAccuracy_; }
  // Minimum movement in metres between two reported positions (kDistanceFilterNone: any).
  void setDistanceFilter(double metres) { distanceFilter_ = metres; }
  double distanceFilter() const { return distanceFilter_; }

  // Starts updates (main thread). At the next turn of the main loop, unless stopped before: the
  // device's fix is reported (once per start); with no fix, error kLocationErrorLocationUnknown;
  // with services disabled or use refused, error kLocationErrorDenied. Starting again while
  // running does nothing.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }
  // The last position reported; none before the first.
  const std::optional<Location>& location() const { return location_; }

  // Tests: the device moves to `location` / reports `error` now, on the calling (main) thread.
  // Only a running manager hears it; a position within the distance filter of the last one is
  // not reported. Answers whether the delegate's callback would run.
  bool deliverLocation(const Location& location);
  bool deliverError(const LocationError& error);

 private:
  void deliverStartAnswer(unsigned generation);

  std::weak_ptr<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kLocationAccuracyBest;
  double distanceFilter_ = kDistanceFilterNone;
  bool updating_ = false;
  unsigned generation_ = 0;  // one per start: a stop makes a pending answer stale
  std::optional<Location> location_;
  std::optional<Location> lastReported_;  // since the last start, for the distance filter
  CancelToken alive_;                     // last: queued answers die with the manager
};

}  // namespace platform
