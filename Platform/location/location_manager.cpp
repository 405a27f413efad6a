/*
 * Holds the process-wide device configuration under a mutex and lets each manager report a fix or
 * an error from it. A start posts one answer to the main loop, tagged with a generation number. A
 * stop or a later start bumps that number, so an answer already queued finds itself stale and does
 * nothing. deliverLocation and deliverError both need a running manager and a living delegate, and
 * they share the distance-filter state that each start resets.
 */
#include "Platform/location/location_manager.h"

#include <mutex>

#include "Platform/base/clock.h"
#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  DeviceLocationConfig config;
};
Globals& G() { return PlatformState<Globals>(); }

// Services turned off, Denied and Restricted all refuse use; NotDetermined does not.
bool UseRefused(const DeviceLocationConfig& config) {
  return !config.servicesEnabled || config.authorization == AuthorizationStatus::Denied ||
         config.authorization == AuthorizationStatus::Restricted;
}
}  // namespace

void LocationManager::setDeviceConfig(DeviceLocationConfig config) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().config = std::move(config);
}

DeviceLocationConfig LocationManager::deviceConfig() {
  std::lock_guard<std::mutex> lock(G().mutex);
  return G().config;
}

bool LocationManager::locationServicesEnabled() { return deviceConfig().servicesEnabled; }

AuthorizationStatus LocationManager::authorizationStatus() {
  DeviceLocationConfig config = deviceConfig();
  // With the services off no application may use them.
  return config.servicesEnabled ? config.authorization : AuthorizationStatus::Denied;
}

void LocationManager::startUpdatingLocation() {
  if (updating_) return;
  updating_ = true;
  lastReported_.reset();
  // The generation ties the posted answer to this start: after a stop and a new start before the
  // loop turns, the first answer is stale and only the second is delivered.
  unsigned generation = ++generation_;
  RunLoop::main().post(alive_.wrap([this, generation] { deliverStartAnswer(generation); }));
}

void LocationManager::stopUpdatingLocation() {
  updating_ = false;
  ++generation_;
}

void LocationManager::deliverStartAnswer(unsigned generation) {
  if (!updating_ || generation != generation_) return;
  DeviceLocationConfig config = deviceConfig();
  if (UseRefused(config)) {
    deliverError({kLocationErrorDenied, config.servicesEnabled
                                            ? "The use of location services was refused."
                                            : "Location services are disabled."});
  } else if (!config.fix) {
    deliverError({kLocationErrorLocationUnknown, "The device has no position yet."});
  } else {
    deliverLocation(Location(*config.fix, Now(), config.horizontalAccuracy));
  }
}

bool LocationManager::deliverLocation(const Location& location) {
  if (!updating_) return false;
  // A position closer than the filter to the last reported one is dropped without moving
  // lastReported_, so slow drift is measured from the last report. A NaN distance also fails the
  // comparison and is dropped.
  if (lastReported_ && distanceFilter_ > 0 &&
      !(lastReported_->distanceFromLocation(location) >= distanceFilter_))
    return false;
  lastReported_ = location;
  // location_ changes even when no delegate is left to hear it, though the call then answers
  // false.
  location_ = location;
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  delegate->didUpdateLocations(*this, {location});
  return true;
}

bool LocationManager::deliverError(const LocationError& error) {
  if (!updating_) return false;
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  delegate->didFailWithError(*this, error);
  return true;
}

}  // namespace platform
