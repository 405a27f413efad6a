/*
 * Tests the MyLocation singleton against a fake device. Each test first sets the device's fix,
 * services switch and authorization through device(), then creates the singleton. It then runs the
 * manual loop briefly so the fix or the error is delivered. Assertions read back the location
 * manager's settings, the reported position, the trail file and the alerts left in the alert
 * registry. TearDown resets both singletons, the device config and the registry, so no test sees
 * another's state.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Location/MyLocation.h"
#include "Location/WayPointManager.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/alert_view.h"
#include "Services/Coord2D.h"
#include "support/app_env.h"

namespace {

const platform::Coordinate kOsaka{34.7025, 135.4959};

class MyLocationTest : public ::testing::Test {
 protected:
  // Every singleton and global fake is reset here; otherwise the next test's Instance() would
  // reuse this test's objects and alerts.
  void TearDown() override {
    WayPointManager::resetInstance();
    MyLocation::resetInstance();
    platform::LocationManager::setDeviceConfig({});
    platform::AlertView::resetRegistry();
  }
  // Each test calls this before MyLocation::Instance(). With only a fix given, the device has
  // services on and Authorized; passing std::nullopt gives a device that never reports a position.
  void device(std::optional<platform::Coordinate> fix, bool enabled = true,
              platform::AuthorizationStatus auth = platform::AuthorizationStatus::Authorized) {
    platform::DeviceLocationConfig config;
    config.fix = fix;
    config.servicesEnabled = enabled;
    config.authorization = auth;
    platform::LocationManager::setDeviceConfig(config);
  }
  // Returns (title, message) pairs in the registry's order, so a test can compare the whole list
  // and catch a duplicate alert as well as a wrong one.
  std::vector<std::pair<std::string, std::string>> alerts() const {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& a : platform::AlertView::visibleAlerts())
      shown.emplace_back(a->title(), a->message());
    return shown;
  }
  // Expectations go through the same lookup as the code under test, so they match whatever
  // language the table resolves to.
  static std::pair<std::string, std::string> localized(const char* title, const char* message) {
    return {platform::LocalizedString(title), platform::LocalizedString(message)};
  }

  testing_support::AppEnv env;
  // The fake device reports only while this loop runs, so each test calls runFor() to let the fix
  // or error arrive.
  testing_support::ManualLoop& loop = env.loop;
};

TEST_F(MyLocationTest, FirstFixStopsUpdatesForTheRestOfTheProcess) {
  device(kOsaka);
  auto location = MyLocation::Instance();
  // Before the loop runs, no fix has arrived yet, so coordinates are still unavailable.
  EXPECT_TRUE(location->disableGetCoord());
  EXPECT_EQ(location->locManager->desiredAccuracy(), platform::kLocationAccuracyBest);
  EXPECT_EQ(location->locManager->distanceFilter(), 100.0);
  loop.runFor(0.01);
  // After one short loop run, the fix has arrived and disableGetCoord() turns false; updates are
  // also stopped at that point.
  EXPECT_FALSE(location->disableGetCoord());
  EXPECT_FALSE(location->locManager->isUpdating());
  // Once updates are stopped, the manager refuses any further delivery, so a later position can
  // never replace the first fix.
  EXPECT_FALSE(location->locManager->deliverLocation(platform::Location({35.0, 139.0}, 0)));
  auto now = location->getNowLocation();
  EXPECT_EQ(now->getCoord(), kOsaka);
  now->setLatitude(1);  // a new value each time
  // Changing the returned object does not reach the stored position: the next call still gives
  // Osaka.
  EXPECT_EQ(location->getNowLocation()->getCoord(), kOsaka);
  EXPECT_TRUE(alerts().empty());
}

// With no fix, the position reads as (0,0) and forceUpdateLocation() stores nothing.
TEST_F(MyLocationTest, WithoutAFixThePositionIsZeroAndNothingIsOffered) {
  device(std::nullopt);
  auto location = MyLocation::Instance();
  loop.runFor(0.01);  // "location unknown" (code 0) shows nothing
  EXPECT_TRUE(location->disableGetCoord());
  EXPECT_EQ(location->getNowLocation()->getCoord(), (platform::Coordinate{0, 0}));
  location->forceUpdateLocation();
  // The trail database file is not even created when there is no fix.
  EXPECT_FALSE(std::filesystem::exists(env.documents("WayPoint.db")));
  EXPECT_TRUE(alerts().empty());
  // Without a fix, updates keep running, unlike the first-fix case.
  EXPECT_TRUE(location->locManager->isUpdating());
}

TEST_F(MyLocationTest, ForceUpdateOffersAKnownPositionToTheTrail) {
  device(kOsaka);
  MyLocation::Instance();
  loop.runFor(0.01);
  // With a known fix, a forced update adds exactly one point to the trail.
  MyLocation::Instance()->forceUpdateLocation();
  EXPECT_EQ(WayPointManager::Instance()->getTotalWayPoint(), 1);
}

TEST_F(MyLocationTest, DisabledServicesAlertOnceAndNeverStart) {
  device(kOsaka, /*enabled=*/false);
  auto location = MyLocation::Instance();
  // A second Instance() call must not raise a second alert, so exactly one is expected.
  MyLocation::Instance();
  loop.runFor(0.01);
  EXPECT_EQ(alerts(), (std::vector{localized("ForeignError", "NoHaveLocationInfo")}));
  // With services off, no delegate is attached and updates never start, so no fix can ever arrive.
  EXPECT_FALSE(location->locManager->delegate());
  EXPECT_FALSE(location->locManager->isUpdating());
  EXPECT_TRUE(location->disableGetCoord());
  EXPECT_FALSE(MyLocation::getLocationEnable());
}

TEST_F(MyLocationTest, RefusedPermissionShowsTheDeniedAlert) {
  device(kOsaka, true, platform::AuthorizationStatus::Denied);
  auto location = MyLocation::Instance();
  loop.runFor(0.01);
  EXPECT_EQ(alerts(), (std::vector{localized("ForeignError", "DeniedError")}));
  EXPECT_TRUE(location->locManager->isUpdating());  // updates are not stopped by an error
}

}  // namespace
