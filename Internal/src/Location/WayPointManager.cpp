/*
 * Keeps the location trail in one SQLite table keyed by time. AddWayPoint gates points by the time
 * and movement since the last kept one, and AddWayPointSub trims the oldest rows and then inserts.
 * The remaining methods count rows or look up times for trail readers. All database work runs
 * inside the queue's inDatabase blocks.
 */
#include "Location/WayPointManager.h"

#include "Location/MyLocation.h"
#include "Location/WayPoint.h"
#include "Platform/base/clock.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/Coord2D.h"
#include "Services/StoreStatements.h"

WayPointManager::WayPointManager() {
  _wayPointDB = store_statements::OpenStore(
      platform::Paths::current()->documentsFile(kFileName),
      {"CREATE TABLE if not exists WayPoint (time REAL PRIMARY KEY,latitude REAL,longitude "
       "REAL);"},
      "SELECT time, latitude, longitude FROM WayPoint LIMIT 0;");
}

void WayPointManager::AddWayPoint(const std::shared_ptr<Coord2D>& coord) {
  if (!coord) return;
  const double now = platform::Now();
  const double elapsed = now - _oldDate;
  double moved = 0;
  auto here = MyLocation::Instance()->getNowLocationL();
  // Movement runs from the device's current fix, not from `coord`, to the last kept point; with no
  // fix it stays 0, so once the first point is kept nothing more passes.
  if (here && _oldLocation) moved = here->distanceFromLocation(*_oldLocation);
  // 90 s and 150 m keep the point; 90 s and 80 m drop it.
  if (isInit && !(elapsed > kMinimumInterval && moved > kMinimumDistance)) return;
  AddWayPointSub(coord);
  isInit = true;
  _oldLocation = platform::Location(coord->getCoord(), now);
  _oldDate = now;
}

void WayPointManager::AddWayPointSub(const std::shared_ptr<Coord2D>& coord) {
  const double t = platform::Now();
  const int n = getTotalWayPoint();
  // With 10,001 rows, one is deleted before the insert, so the table settles at 10,001.
  if (n >= kRowCap + 1) {
    _wayPointDB->inDatabase([&](platform::Database& db) {
      auto trimmed = db.executeUpdate(
          "DELETE FROM WayPoint WHERE time IN (SELECT time FROM WayPoint ORDER BY time ASC LIMIT "
          "?);",
          n - kRowCap);
      if (!trimmed)
        platform::Log("WayPointManager: oldest points not dropped: " + trimmed.message());
    });
  }
  const double latitude = coord->latitude();
  const double longitude = coord->longitude();
  // time is the primary key, so a second point at the same rounded microsecond fails to insert;
  // the failure is logged instead of the success line.
  bool stored = false;
  _wayPointDB->inDatabase([&](platform::Database& db) {
    auto added =
        db.executeUpdate("INSERT INTO WayPoint VALUES (?,?,?);", WayPoint::RoundedForStore(t),
                         WayPoint::RoundedForStore(latitude), WayPoint::RoundedForStore(longitude));
    stored = added.ok();
    if (!stored) platform::Log("WayPointManager: point not stored: " + added.message());
  });
  if (!stored) return;
  platform::Log("addway = " +
                platform::Fmt("INSERT INTO WayPoint VALUES (%lf,%f,%f);", t, latitude, longitude));
}

int WayPointManager::getTotalWayPoint() {
  int count = 0;
  _wayPointDB->inDatabase([&](platform::Database& db) {
    auto rows = db.executeQuery("SELECT COUNT(*) FROM WayPoint");
    if (rows.next()) count = rows.integer(0);
  });
  return count;
}

std::shared_ptr<WayPoint> WayPointManager::getWayBefore(int hours) {
  return WayPoint::initWithDB(hours, _wayPointDB);
}

int WayPointManager::getWayCountBetween(double upper, double lower) {
  int count = 0;
  _wayPointDB->inDatabase([&](platform::Database& db) {
    // The bounds are rounded like the stored times, so a row stored at a bound compares equal to
    // it.
    auto rows = db.executeQuery("select count(*) from WayPoint where ? <= time and ? > time;",
                                WayPoint::RoundedForStore(lower), WayPoint::RoundedForStore(upper));
    if (rows.next()) count = rows.integer(0);
  });
  return count;
}

double WayPointManager::getMaximumTimeStamp(double time) {
  double latest = 0;
  _wayPointDB->inDatabase([&](platform::Database& db) {
    auto rows = db.executeQuery(
        "SELECT time FROM WayPoint WHERE time <= ? ORDER BY time DESC LIMIT 1;", time);
    if (rows.next()) latest = rows.real(0);
  });
  return latest;
}
