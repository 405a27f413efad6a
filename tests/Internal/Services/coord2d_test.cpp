/*
 * Tests Coord2D's distance text and its distance between two values. They also cover a value made
 * with no arguments and the asynchronous place-name lookup. The lookup goes through a fake
 * geocoder installed per test and answers only when the manual loop runs. The first district name
 * found is cached and answers later calls at once; failures and empty answers cache nothing.
 */
#include "Services/Coord2D.h"

#include <gtest/gtest.h>

#include "Platform/location/fake_geocoder.h"
#include "support/manual_loop.h"

namespace {

// Metres are truncated, not rounded: 999.9 gives 999m; from 1000 on, whole kilometres are
// truncated, so 1500 and 1999 both give 1km and 12345 gives 12km.
TEST(Coord2DTest, DistanceTextTruncatesAndSwitchesToKilometresAt1000) {
  const std::pair<double, const char*> cases[] = {
      {0, "0m"}, {999.9, "999m"}, {1000, "1km"}, {1500, "1km"}, {1999, "1km"}, {12345, "12km"},
  };
  for (const auto& [metres, text] : cases) EXPECT_EQ(Coord2D::distanceText(metres), text) << metres;
}

TEST(Coord2DTest, DistanceBetweenValuesUsesTheEllipsoid) {
  Coord2D tokyo(platform::Coordinate{35.6812, 139.7671});
  Coord2D same(platform::Coordinate{35.6812, 139.7671});
  EXPECT_EQ(tokyo.getDistanceWithUnit(same), "0m");
  // One degree of latitude at the equator is 110,574 m on WGS84.
  Coord2D a(platform::Coordinate{0, 10}), b(platform::Coordinate{1, 10});
  // 110,574 m truncates to 110km.
  EXPECT_EQ(a.getDistanceWithUnit(b), "110km");
  // About 0.0089 degrees north is just under a kilometre.
  Coord2D near(platform::Coordinate{35.6812 + 0.0089, 139.7671});
  // The ellipsoid distance truncates to 987 m; being under 1000 it stays in metres.
  EXPECT_EQ(tokyo.getDistanceWithUnit(near), "987m");
}

TEST(Coord2DTest, ValueMadeWithoutInitializerIsZero) {
  // A value made without a coordinate has zero latitude and longitude and no cached name;
  // setLatitude changes only the latitude.
  Coord2D c;
  EXPECT_EQ(c.latitude(), 0);
  EXPECT_EQ(c.longitude(), 0);
  EXPECT_FALSE(c.stringGeoName());
  c.setLatitude(1.5);
  EXPECT_EQ(c.getCoord(), (platform::Coordinate{1.5, 0}));
}

class PositionNameTest : public ::testing::Test {
 protected:
  // Uninstalling after each test keeps one test's fake answers from reaching the next.
  void TearDown() override { geocoder->uninstall(); }
  struct Answer {
    int calls = 0;
    std::optional<std::string> name;
    std::optional<platform::LocationError> error;
  };
  // The handler captures the Answer by reference, so the Answer must outlive the lookup; each call
  // counts itself and overwrites the last name and error.
  Coord2D::PositionNameHandler record(Answer& a) {
    return [&a](const std::optional<std::string>& name,
                const std::optional<platform::LocationError>& error) {
      ++a.calls;
      a.name = name;
      a.error = error;
    };
  }
  testing_support::ManualLoop loop;
  // The fake is installed when the fixture is built, before any Coord2D in the test looks up a
  // name.
  std::shared_ptr<platform::FakeGeocoder> geocoder = platform::FakeGeocoder::install();
};

TEST_F(PositionNameTest, FirstNameIsCachedAndAnsweredAtOnceAfterwards) {
  platform::Placemark place;
  place.subLocality = "Marunouchi";
  geocoder->answerPlacemarks({place});
  auto c = std::make_shared<Coord2D>(platform::Coordinate{35.68, 139.76});
  Answer first;
  c->getPositionNameWithHandler(record(first));
  EXPECT_EQ(first.calls, 0);  // answered later, from the loop
  loop.runFor(0.1);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(first.name, "Marunouchi");
  EXPECT_EQ(c->stringGeoName(), "Marunouchi");

  Answer second;
  c->getPositionNameWithHandler(record(second));
  EXPECT_EQ(second.calls, 1);  // synchronously, from the cache
  EXPECT_EQ(second.name, "Marunouchi");
  // One request across both calls shows the second was served from the cache.
  EXPECT_EQ(geocoder->requests().size(), 1u);
}

TEST_F(PositionNameTest, NoDistrictOrAFailureLeavesTheCacheEmpty) {
  // A placemark with no subLocality reaches the handler as neither name nor error, and nothing is
  // cached.
  geocoder->answerPlacemarks({platform::Placemark{}});
  auto c = std::make_shared<Coord2D>(platform::Coordinate{35.68, 139.76});
  Answer a;
  c->getPositionNameWithHandler(record(a));
  loop.runFor(0.1);
  EXPECT_EQ(a.calls, 1);
  EXPECT_FALSE(a.name);
  EXPECT_FALSE(a.error);
  EXPECT_FALSE(c->stringGeoName());

  // A failure is passed on as the error with no name.
  geocoder->answerError(platform::LocationError{platform::kLocationErrorNetwork, "unavailable"});
  Answer b;
  c->getPositionNameWithHandler(record(b));
  loop.runFor(0.1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_FALSE(b.name);
  ASSERT_TRUE(b.error);
  EXPECT_EQ(b.error->code, platform::kLocationErrorNetwork);
  EXPECT_FALSE(c->stringGeoName());
  EXPECT_EQ(geocoder->requests().size(), 2u);  // every call without a cached name looks up
}

TEST_F(PositionNameTest, ValueStaysAliveUntilTheAnswer) {
  platform::Placemark place;
  place.subLocality = "Shibuya";
  geocoder->answerPlacemarks({place});
  std::weak_ptr<Coord2D> weak;
  Answer a;
  {
    auto c = std::make_shared<Coord2D>(platform::Coordinate{35.66, 139.70});
    weak = c;
    c->getPositionNameWithHandler(record(a));
  }
  EXPECT_FALSE(weak.expired());
  loop.runFor(0.1);
  EXPECT_EQ(a.name, "Shibuya");
  EXPECT_TRUE(weak.expired());
}

}  // namespace
