/*
 * Wraps one platform location manager for the process. The singleton's load hook starts
 * best-accuracy updates with a 100-metre distance filter, and the first delivered fix stops them,
 * so later reads return the manager's last known location. Readers get that fix either as a
 * platform location or as a new Coord2D. The static checks read the platform's service and
 * authorization state directly, and forceUpdateLocation feeds the fix into the way-point trail.
 */
#include "Location/MyLocation.h"

#include "Location/WayPointManager.h"
#include "Platform/foundation/localized_strings.h"
#include "Services/Coord2D.h"
#include "Services/CustomAlertView.h"

void MyLocation::instanceDidLoad() { setup(); }

void MyLocation::instanceWillReset() {
  if (locManager) locManager->stopUpdatingLocation();
}

void MyLocation::setup() {
  if (!locManager) locManager = std::make_shared<platform::LocationManager>();
  // When services are off, no delegate is set and no updates start; the user sees an alert
  // instead.
  if (platform::LocationManager::locationServicesEnabled()) {
    locManager->setDelegate(weak_from_this());
    locManager->setDesiredAccuracy(platform::kLocationAccuracyBest);
    locManager->setDistanceFilter(kDistanceFilter);
    locManager->startUpdatingLocation();
  } else {
    std::make_shared<CustomAlertView>()->okOnly(platform::LocalizedString("ForeignError"),
                                                platform::LocalizedString("NoHaveLocationInfo"));
  }
}

std::optional<platform::Location> MyLocation::getNowLocationL() const {
  if (!locManager) return std::nullopt;
  return locManager->location();
}

std::shared_ptr<Coord2D> MyLocation::getNowLocation() const {
  auto where = getNowLocationL();
  if (!where) return std::make_shared<Coord2D>();
  return std::make_shared<Coord2D>(where->coordinate());
}

bool MyLocation::disableGetCoord() const { return !getNowLocationL().has_value(); }

bool MyLocation::coordBlocked() {
  const auto status = platform::LocationManager::authorizationStatus();
  return !platform::LocationManager::locationServicesEnabled() ||
         status == platform::AuthorizationStatus::Denied ||
         status == platform::AuthorizationStatus::Restricted;
}

std::string MyLocation::noCoordMessage() {
  if (!platform::LocationManager::locationServicesEnabled())
    return platform::LocalizedString("NoHaveLocationInfo");
  // With services on, only a denied or restricted authorization reaches this choice; anything else
  // means no fix has arrived yet.
  if (coordBlocked()) return platform::LocalizedString("DeniedError");
  return platform::LocalizedString("CantGetCoord");
}

void MyLocation::forceUpdateLocation() {
  auto now = getNowLocation();
  // Either coordinate being zero stops the point, which also covers the (0, 0) value returned
  // while no fix exists.
  if (now->latitude() != 0 && now->longitude() != 0) WayPointManager::Instance()->AddWayPoint(now);
}

bool MyLocation::getLocationEnable() {
  return platform::LocationManager::locationServicesEnabled();
}

bool MyLocation::getBackgroundRefreshEnable() { return false; }

void MyLocation::didUpdateLocations(platform::LocationManager& manager,
                                    const std::vector<platform::Location>& locations) {
  // The locations are not read here; later reads go through the manager's location().
  manager.stopUpdatingLocation();
}

void MyLocation::didFailWithError(platform::LocationManager& manager,
                                  const platform::LocationError& error) {
  // Only a denied error alerts the user; other failures are ignored.
  if (error.code == platform::kLocationErrorDenied) {
    std::make_shared<CustomAlertView>()->okOnly(platform::LocalizedString("ForeignError"),
                                                platform::LocalizedString("DeniedError"));
  }
}
