#pragma once
// The location trail kept in "WayPoint.db": a point is kept when it is the first since start-up,
// or when more than 60 seconds have passed and the device has moved more than 100 metres since
// the last kept one. The table is capped near 10,000 rows, the oldest going first.
#include <memory>
#include <optional>

#include "Platform/base/singleton.h"
#include "Platform/location/location.h"

class Coord2D;
class WayPoint;

namespace platform {
class DatabaseQueue;
}

class WayPointManager : public platform::Singleton<WayPointManager> {
 public:
  static constexpr const char* kFileName = "WayPoint.db";
  static constexpr int kRowCap = 10000;
  static constexpr double kMinimumInterval = 60.0;
  static constexpr double kMinimumDistance = 100.0;

  // Opens or creates "WayPoint.db" in the Documents folder and its table.
  WayPointManager();

  // Keeps the point when it passes the time and distance gate.
  void AddWayPoint(const std::shared_ptr<Coord2D>& coord);
  // Trims the oldest rows and inserts one row for the point at the current time.
  void AddWayPointSub(const std::shared_ptr<Coord2D>& coord);
  int getTotalWayPoint();
  std::shared_ptr<WayPoint> getWayBefore(int hours);
  // Rows with lower <= time < upper.
  int getWayCountBetween(double upper, double lower);
  // The latest row time not after `time`; 0 when none.
  double getMaximumTimeStamp(double time);

  bool isInit = false;
  std::optional<platform::Location> _oldLocation;
  double _oldDate = 0;
  std::shared_ptr<platform::DatabaseQueue> _wayPointDB;
};
