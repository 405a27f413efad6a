/*
 * Tests WayPointManager's SQLite trail of device positions. SetUp gives the fake device a Tokyo
 * fix and lets MyLocation receive it; the gate tests also move the device before passing each
 * point. times() and several tests read the WayPoint table directly through the manager's database
 * queue. The tests cover the time-and-distance gate, rounding of stored values, the row cap,
 * windowed reads and a database file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Location/MyLocation.h"
#include "Location/WayPoint.h"
#include "Location/WayPointManager.h"
#include "Platform/foundation/sqlite.h"
#include "Services/Coord2D.h"
#include "support/app_env.h"

namespace {

const platform::Coordinate kTokyo{35.6812, 139.7671};

// A point `metres` north of `from` (close enough on this scale: 1 degree ~ 110,950 m here).
platform::Coordinate north(const platform::Coordinate& from, double metres) {
  // Example: 101 m north of Tokyo adds 101 / 110950 ≈ 0.000910 degrees of latitude.
  return {from.latitude + metres / 110950.0, from.longitude};
}

class WayPointManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DeviceLocationConfig config;
    config.fix = kTokyo;
    platform::LocationManager::setDeviceConfig(config);
    MyLocation::Instance();
    // The fix is delivered inside this loop run; without it MyLocation would still report (0,0).
    loop.runFor(0.01);  // the first fix arrives
  }
  void TearDown() override {
    WayPointManager::resetInstance();
    MyLocation::resetInstance();
    platform::LocationManager::setDeviceConfig({});
  }
  // The device moves (the location manager reports once more).
  void moveDeviceTo(const platform::Coordinate& c) {
    auto manager = MyLocation::Instance()->locManager;
    // MyLocation stops updates after its first fix, so they are restarted here. Otherwise
    // deliverLocation() would return false and the ASSERT would fail.
    manager->startUpdatingLocation();
    // The location is stamped with the fake clock's current time, so the clock.advance() calls in
    // the tests set the time gap.
    ASSERT_TRUE(manager->deliverLocation(platform::Location(c, platform::Now())));
  }
  std::shared_ptr<Coord2D> point(const platform::Coordinate& c) {
    return std::make_shared<Coord2D>(c);
  }
  std::vector<double> times() {
    std::vector<double> t;
    WayPointManager::Instance()->_wayPointDB->inDatabase([&](platform::Database& db) {
      // Ordered by time, so front() is always the oldest row.
      auto rows = db.executeQuery("SELECT time FROM WayPoint ORDER BY time");
      while (rows.next()) t.push_back(rows.real(0));
    });
    return t;
  }

  testing_support::AppEnv env;
  testing_support::ManualLoop& loop = env.loop;
};

// A point is kept only when it is more than 60 s and more than 100 m from the last one. Exactly 60
// s fails, and so does 0 m even after an hour.
TEST_F(WayPointManagerTest, GateNeedsMoreThanAMinuteAndMoreThan100Metres) {
  struct Case {
    double seconds;
    double metres;
    bool kept;
  };
  const Case cases[] = {
      {61, 101, true}, {61, 99, false}, {60, 5000, false}, {59, 5000, false}, {3600, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.metres << " m");
    // Each case starts from a new manager and a deleted file, so its first AddWayPoint is the
    // first after a start.
    WayPointManager::resetInstance();
    std::filesystem::remove(env.documents("WayPoint.db"));
    moveDeviceTo(kTokyo);
    auto manager = WayPointManager::Instance();
    manager->AddWayPoint(point(kTokyo));  // the first point after start is always kept
    ASSERT_EQ(manager->getTotalWayPoint(), 1);
    // The gap is measured on the fake clock, so the case's seconds are added before the move.
    loop.clock->advance(c.seconds);
    const auto there = north(kTokyo, c.metres);
    moveDeviceTo(there);
    manager->AddWayPoint(point(there));
    EXPECT_EQ(manager->getTotalWayPoint(), c.kept ? 2 : 1);
  }
}

// After a restart, the same point one second later is stored anyway, leaving two identical rows.
TEST_F(WayPointManagerTest, FirstPointAfterAStartIsKeptEvenIfItRepeatsTheLastRow) {
  WayPointManager::Instance()->AddWayPoint(point(kTokyo));
  WayPointManager::resetInstance();  // a new process
  loop.clock->advance(1);
  WayPointManager::Instance()->AddWayPoint(point(kTokyo));
  EXPECT_EQ(WayPointManager::Instance()->getTotalWayPoint(), 2);
}

TEST_F(WayPointManagerTest, StoredValuesAreRoundedToSixDecimals) {
  // The wall time has seven decimals; it is stored rounded to six (…0.123457).
  loop.clock->setWallNow(1700000000.1234567);
  WayPointManager::Instance()->AddWayPointSub(point({35.12345678, -139.0000004}));
  double t = 0, lat = 0, lng = 0;
  WayPointManager::Instance()->_wayPointDB->inDatabase([&](platform::Database& db) {
    auto rows = db.executeQuery("SELECT time, latitude, longitude FROM WayPoint");
    ASSERT_TRUE(rows.next());
    t = rows.real(0);
    lat = rows.real(1);
    lng = rows.real(2);
  });
  EXPECT_EQ(t, 1700000000.123457);
  EXPECT_EQ(lat, 35.123457);
  // -139.0000004 rounds to -139.000000 at six decimals.
  EXPECT_EQ(lng, -139.0);
}

// The table is pre-filled with times 1 to 10000. One insert makes 10001 rows. The next one deletes
// the oldest row (time 1) first, so the count stays at 10001.
TEST_F(WayPointManagerTest, TableGrowsTo10001RowsThenDropsTheOldestBeforeEachInsert) {
  auto manager = WayPointManager::Instance();
  // The lambda returns false on the first failed insert, which makes the transaction's result not
  // ok.
  auto filled = manager->_wayPointDB->inTransaction([](platform::Database& db) {
    for (int i = 1; i <= 10000; ++i)
      if (!db.executeUpdate("INSERT INTO WayPoint VALUES (?,?,?)", i, 35.0, 139.0).ok())
        return false;
    return true;
  });
  ASSERT_TRUE(filled.ok());
  manager->AddWayPointSub(point(kTokyo));
  auto t = times();
  ASSERT_EQ(t.size(), 10001u);
  EXPECT_EQ(t.front(), 1);
  loop.clock->advance(1);
  // AddWayPointSub stores this point even though 1 s and 0 m would fail the gate.
  manager->AddWayPointSub(point(kTokyo));
  t = times();
  ASSERT_EQ(t.size(), 10001u);
  EXPECT_EQ(t.front(), 2);
  EXPECT_EQ(manager->getTotalWayPoint(), 10001);
}

TEST_F(WayPointManagerTest, ReadsWindowsCountsAndTheLatestTime) {
  auto manager = WayPointManager::Instance();
  const double now = platform::Now();
  manager->_wayPointDB->inDatabase([&](platform::Database& db) {
    // Rows aged 7300, 5000, 3600 and 100 s get latitudes 35.73, 35.5, 35.36 and 35.01.
    for (double age : {7300.0, 5000.0, 3600.0, 100.0})
      EXPECT_TRUE(db.executeUpdate("INSERT INTO WayPoint VALUES (?,?,?)", now - age,
                                   35.0 + age / 1e4, 139.0)
                      .ok());
  });
  auto lastHour = manager->getWayBefore(0);  // now-3600 <= time < now
  ASSERT_TRUE(lastHour->_coord);
  EXPECT_EQ(lastHour->_coord->size(), 2u);
  // Only the row aged 5000 s is in this window; the one aged 7300 s is outside 7200, hence
  // latitude 35.5.
  auto hourBefore = manager->getWayBefore(1);  // now-7200 <= time < now-3600
  ASSERT_EQ(hourBefore->_coord->size(), 1u);
  EXPECT_EQ(hourBefore->_coord->at(0)->latitude(), 35.5);
  // The newer bound comes first. Ages 100 and 3600 fall inside, so the count is 2.
  EXPECT_EQ(manager->getWayCountBetween(now, now - 3600), 2);
  // Between now-3600 and now-100 only the row aged 3600 s is read, so the newer bound is
  // exclusive.
  EXPECT_EQ(WayPoint::initWithDB(now - 100, now - 3600, manager->_wayPointDB)->_coord->size(), 1u);
  // Returns the latest time before the given one: before now-4000 that is now-5000, and before
  // now-8000 there is none, so 0.
  EXPECT_EQ(manager->getMaximumTimeStamp(now - 4000), now - 5000);
  EXPECT_EQ(manager->getMaximumTimeStamp(now - 8000), 0);
}

TEST_F(WayPointManagerTest, UnopenableFileReadsAsEmpty) {
  // While the fault is in scope the database cannot be opened. Writes are then lost and reads come
  // back as zero or an empty list, never as null.
  platform::ScopedSqlFault fault(platform::SqlFault::CannotOpen);
  auto manager = WayPointManager::Instance();
  manager->AddWayPoint(point(kTokyo));
  EXPECT_EQ(manager->getTotalWayPoint(), 0);
  EXPECT_EQ(manager->getMaximumTimeStamp(platform::Now()), 0);
  EXPECT_TRUE(manager->getWayBefore(0)->_coord->empty());
}

}  // namespace
