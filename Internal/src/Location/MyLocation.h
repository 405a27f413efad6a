#pragma once
// The process's owner of the device location. Updates start once, at creation (when location
// services are enabled), and stop at the first fix, so one fix serves the whole process.
#include <memory>
#include <optional>
#include <string>

#include "Platform/base/singleton.h"
#include "Platform/location/location.h"
#include "Platform/location/location_manager.h"

class Coord2D;

class MyLocation : public platform::Singleton<MyLocation>,
                   public platform::LocationManagerDelegate,
                   public std::enable_shared_from_this<MyLocation> {
 public:
  static constexpr double kDistanceFilter = 100.0;

  // A new value with the last known position; (0, 0) while there is none.
  std::shared_ptr<Coord2D> getNowLocation() const;
  std::optional<platform::Location> getNowLocationL() const;
  // True while no fix has arrived.
  bool disableGetCoord() const;
  // The localized text saying why no fix is known: location services are off, their use was
  // refused, or the first fix has not come yet (the only one of the three that waiting mends).
  static std::string noCoordMessage();
  // True when no fix can come until the user changes a setting (services off, use refused).
  static bool coordBlocked();
  // Offers the current position to the location trail (never (0, 0) or a zero coordinate).
  void forceUpdateLocation();
  static bool getLocationEnable();
  // Background refresh is not offered by this device layer: always false.
  static bool getBackgroundRefreshEnable();

  void didUpdateLocations(platform::LocationManager& manager,
                          const std::vector<platform::Location>& locations) override;
  void didFailWithError(platform::LocationManager& manager,
                        const platform::LocationError& error) override;

  std::shared_ptr<platform::LocationManager> locManager;

 private:
  friend class platform::Singleton<MyLocation>;
  // Starts the location updates once the instance is shared; they stop when it is reset.
  void instanceDidLoad();
  void instanceWillReset();
  void setup();
};
