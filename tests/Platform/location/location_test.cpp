/*
 * Tests the location manager, geodesic distance and reverse geocoding on a manual run loop with a
 * device configuration shared by every manager. Each fixture test clears that configuration, makes
 * a manager and attaches a shared Recorder as its delegate. Answers to startUpdatingLocation are
 * queued on the loop, so tests advance the clock and run the loop before checking what the
 * Recorder heard. deliverLocation and deliverError inject events directly and return whether the
 * event was passed on. The geocoder tests cover the default "unavailable" answer and a fake
 * installed in its place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/base/clock.h"
#include "Platform/location/fake_geocoder.h"
#include "Platform/location/geocoder.h"
#include "Platform/location/location_manager.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// Records what the manager reports; stops at the first fix, as the application does.
struct Recorder : LocationManagerDelegate {
  std::vector<Location> fixes;
  std::vector<int> errors;
  bool stopOnFix = true;
  // Latches false if any delegate call runs off the main thread, so one stray call is enough to
  // fail the check.
  bool onMain = true;
  void didUpdateLocations(LocationManager& m, const std::vector<Location>& l) override {
    onMain = onMain && RunLoop::isMainThread();
    fixes.insert(fixes.end(), l.begin(), l.end());
    // Stopping inside the callback is what leaves isUpdating false after the first fix in the
    // first test.
    if (stopOnFix) m.stopUpdatingLocation();
  }
  void didFailWithError(LocationManager&, const LocationError& e) override {
    errors.push_back(e.code);
  }
};

class LocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device config is static, so it is reset here and again in TearDown; otherwise one test's
    // fix or denial would reach the next.
    LocationManager::setDeviceConfig({});
    manager_ = std::make_unique<LocationManager>();
    manager_->setDelegate(recorder_);
  }
  void TearDown() override { LocationManager::setDeviceConfig({}); }

  static DeviceLocationConfig withFix(double lat, double lng) {
    DeviceLocationConfig c;
    c.fix = Coordinate{lat, lng};
    return c;
  }

  // The clock starts at 1.7e9 seconds; after advancing 5, a fix is stamped 1.7e9 + 5.
  testing_support::ManualLoop loop_{1.7e9};
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::unique_ptr<LocationManager> manager_;
};

TEST_F(LocationTest, StartDeliversTheDeviceFixOnceOnTheMainLoop) {
  LocationManager::setDeviceConfig(withFix(35.6812, 139.7671));
  ASSERT_TRUE(LocationManager::locationServicesEnabled());
  manager_->setDesiredAccuracy(kLocationAccuracyBest);
  manager_->setDistanceFilter(100.0);
  manager_->startUpdatingLocation();
  manager_->startUpdatingLocation();  // already running: no second answer
  // Nothing is delivered synchronously: the answer waits on the loop until runFor.
  EXPECT_TRUE(recorder_->fixes.empty());
  EXPECT_FALSE(manager_->location());

  loop_.clock->advance(5);
  loop_.runFor(10);
  ASSERT_EQ(recorder_->fixes.size(), 1u);
  EXPECT_TRUE(recorder_->onMain);
  EXPECT_EQ(recorder_->fixes[0].coordinate(), (Coordinate{35.6812, 139.7671}));
  EXPECT_DOUBLE_EQ(recorder_->fixes[0].timestamp(), 1.7e9 + 5);
  EXPECT_FALSE(manager_->isUpdating());
  ASSERT_TRUE(manager_->location());
  EXPECT_EQ(manager_->location()->coordinate(), (Coordinate{35.6812, 139.7671}));

  // Stopped: a later movement is not heard and the last location stays.
  EXPECT_FALSE(manager_->deliverLocation(Location({34.7, 135.5}, Now())));
  EXPECT_EQ(manager_->location()->coordinate().latitude, 35.6812);
  EXPECT_TRUE(recorder_->errors.empty());
}

TEST_F(LocationTest, DeviceStatesAnswerTheirErrors) {
  struct Case {
    const char* name;
    DeviceLocationConfig config;
    bool enabled;
    AuthorizationStatus status;
    int error;
  };
  // Both variants still hold a fix, so their errors come from the disabled or refused state rather
  // than from a missing position.
  DeviceLocationConfig off = withFix(1, 1);
  off.servicesEnabled = false;
  DeviceLocationConfig denied = withFix(1, 1);
  denied.authorization = AuthorizationStatus::Denied;
  const Case cases[] = {
      {"services disabled", off, false, AuthorizationStatus::Denied, kLocationErrorDenied},
      {"use refused", denied, true, AuthorizationStatus::Denied, kLocationErrorDenied},
      {"no position", DeviceLocationConfig{}, true, AuthorizationStatus::Authorized,
       kLocationErrorLocationUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocationManager::setDeviceConfig(c.config);
    // The same manager serves every case; it is stopped at the end of each so the next start is
    // fresh.
    recorder_->errors.clear();
    EXPECT_EQ(LocationManager::locationServicesEnabled(), c.enabled);
    EXPECT_EQ(LocationManager::authorizationStatus(), c.status);
    manager_->startUpdatingLocation();
    loop_.runFor(1);
    EXPECT_EQ(recorder_->errors, std::vector<int>{c.error});
    EXPECT_TRUE(recorder_->fixes.empty());
    EXPECT_FALSE(manager_->location());
    EXPECT_TRUE(manager_->isUpdating());  // an error does not stop the updates
    manager_->stopUpdatingLocation();
  }
}

TEST_F(LocationTest, PendingAnswerIsDroppedByStopOrDestruction) {
  LocationManager::setDeviceConfig(withFix(10, 20));
  manager_->startUpdatingLocation();
  manager_->stopUpdatingLocation();
  loop_.runFor(1);
  EXPECT_TRUE(recorder_->fixes.empty());

  // Stop then start: only the latest start answers, once.
  manager_->startUpdatingLocation();
  manager_->stopUpdatingLocation();
  // The first start's queued answer is dropped by the stop, so only this start answers.
  manager_->startUpdatingLocation();
  loop_.runFor(1);
  EXPECT_EQ(recorder_->fixes.size(), 1u);

  manager_->startUpdatingLocation();
  manager_.reset();  // the queued answer must not reach a freed manager
  loop_.runFor(1);
  EXPECT_EQ(recorder_->fixes.size(), 1u);
}

TEST_F(LocationTest, TestHookHonoursTheDistanceFilter) {
  recorder_->stopOnFix = false;
  manager_->setDistanceFilter(100.0);
  EXPECT_FALSE(manager_->deliverLocation(Location({35, 139}, 1)));  // not started
  manager_->startUpdatingLocation();
  loop_.runFor(1);  // no device fix: error 0
  // The first fix after starting passes the filter because there is nothing to measure from. Later
  // fixes are measured from the last one passed: 35.001 is about 111 m from {35, 139} and passes,
  // though only about 55 m from the dropped 35.0005.
  EXPECT_TRUE(manager_->deliverLocation(Location({35, 139}, 2)));
  EXPECT_FALSE(manager_->deliverLocation(Location({35.0005, 139}, 3)));  // about 55 m
  EXPECT_TRUE(manager_->deliverLocation(Location({35.001, 139}, 4)));    // about 111 m
  EXPECT_EQ(recorder_->fixes.size(), 2u);
  EXPECT_EQ(manager_->location()->timestamp(), 4);
  EXPECT_TRUE(manager_->deliverError({kLocationErrorDenied, "refused"}));
  // 0 comes from the start without a device fix, and the denied code follows it.
  EXPECT_EQ(recorder_->errors, (std::vector<int>{0, 1}));
}

TEST(LocationDistance, KnownGeodesicsOnWGS84) {
  struct Case {
    const char* name;
    Coordinate a, b;
    double metres, tolerance;
  } cases[] = {
      {"same point", {35.6812, 139.7671}, {35.6812, 139.7671}, 0.0, 1e-9},
      {"one degree of longitude on the equator", {0, 0}, {0, 1}, 111319.490793, 1e-5},
      {"one degree of latitude from the equator", {0, 0}, {1, 0}, 110574.388556, 1e-5},
      // Flinders Peak to Buninyong, the classic geodesic test line.
      {"Flinders Peak to Buninyong",
       {-(37 + 57 / 60.0 + 3.72030 / 3600), 144 + 25 / 60.0 + 29.52440 / 3600},
       {-(37 + 39 / 60.0 + 10.15610 / 3600), 143 + 55 / 60.0 + 35.38390 / 3600},
       54972.271,
       1e-3},
      {"antipodes on the equator (over a pole)", {0, 0}, {0, 180}, 20003931.4586, 1e-3},
      {"across the date line", {0, 179.5}, {0, -179.5}, 111319.490793, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both orders are checked because the distance must be symmetric.
    Location a(c.a, 0), b(c.b, 0);
    EXPECT_NEAR(a.distanceFromLocation(b), c.metres, c.tolerance);
    EXPECT_NEAR(b.distanceFromLocation(a), c.metres, c.tolerance);
  }
  // An out-of-range latitude or a NaN longitude yields NaN rather than a distance.
  EXPECT_TRUE(std::isnan(Location({91, 0}, 0).distanceFromLocation(Location({0, 0}, 0))));
  EXPECT_TRUE(std::isnan(Location({0, NAN}, 0).distanceFromLocation(Location({0, 0}, 0))));
}

TEST(Geocoder, AnswersUnavailableOnTheMainLoopByDefault) {
  testing_support::ManualLoop loop;
  int answers = 0;
  std::optional<LocationError> error;
  {
    Geocoder geocoder;  // gone before the answer: the answer still comes
    geocoder.reverseGeocodeLocation(Location({35, 139}, 0), [&](const auto& p, const auto& e) {
      ++answers;
      EXPECT_TRUE(p.empty());
      error = e;
    });
  }
  // Even with the geocoder gone, the answer comes only from the loop; runFor(0) is enough to run
  // it.
  EXPECT_EQ(answers, 0);
  loop.runFor(0);
  ASSERT_EQ(answers, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->description, "unavailable");
}

TEST(Geocoder, FakeAnswersPlacemarksOrItsError) {
  testing_support::ManualLoop loop;
  // Geocoders made after install send their requests to the fake, which answers with whatever it
  // was last told.
  auto fake = FakeGeocoder::install();
  Placemark shibuya;
  shibuya.subLocality = "Shibuya";
  fake->answerPlacemarks({shibuya, Placemark{}});
  std::vector<std::optional<std::string>> names;
  std::vector<bool> failed;
  auto done = [&](const std::vector<Placemark>& p, const std::optional<LocationError>& e) {
    // An empty placemark list is recorded as nullopt; otherwise only the first placemark's
    // subLocality is kept.
    names.push_back(p.empty() ? std::nullopt : p[0].subLocality);
    failed.push_back(e.has_value());
  };
  Geocoder().reverseGeocodeLocation(Location({35.66, 139.70}, 0), done);
  // Changing the answer between the two requests gives the first one placemarks and the second one
  // this error. Both requests are answered in the single runFor below.
  fake->answerError({kLocationErrorNetwork, "offline"});
  Geocoder().reverseGeocodeLocation(Location({1, 2}, 0), done);
  loop.runFor(0);
  EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"Shibuya", std::nullopt}));
  EXPECT_EQ(failed, (std::vector<bool>{false, true}));
  ASSERT_EQ(fake->requests().size(), 2u);
  EXPECT_EQ(fake->requests()[1].coordinate(), (Coordinate{1, 2}));

  // After uninstall, the fake records no new request and the default geocoder answers with its
  // error.
  fake->uninstall();
  Geocoder().reverseGeocodeLocation(Location({1, 2}, 0), done);
  loop.runFor(0);
  EXPECT_EQ(fake->requests().size(), 2u);
  EXPECT_EQ(failed.back(), true);
}

}  // namespace
