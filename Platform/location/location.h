#pragma once
// Geographic positions: a coordinate, a located fix with its time and accuracy, and the errors of
// the location services.
#include <string>

namespace platform {

// Degrees: latitude north positive, longitude east positive.
struct Coordinate {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const Coordinate&) const = default;
};

// Desired-accuracy values (metres; the negative ones ask for the best the device can do).
inline constexpr double kLocationAccuracyBestForNavigation = -2.0;
inline constexpr double kLocationAccuracyBest = -1.0;
inline constexpr double kLocationAccuracyNearestTenMeters = 10.0;
inline constexpr double kLocationAccuracyHundredMeters = 100.0;
inline constexpr double kLocationAccuracyKilometer = 1000.0;
// Distance filter that reports every movement.
inline constexpr double kDistanceFilterNone = -1.0;

class Location {
 public:
  Location() = default;
  Location(Coordinate coordinate, double timestamp, double horizontalAccuracy = 0)
      : coordinate_(coordinate), timestamp_(timestamp), horizontalAccuracy_(horizontalAccuracy) {}

  const Coordinate& coordinate() const { return coordinate_; }
  // Seconds since 1970 when the fix was taken.
  double timestamp() const { return timestamp_; }
  // Radius of uncertainty in metres; negative when the coordinate is not valid.
  double horizontalAccuracy() const { return horizontalAccuracy_; }

  // Geodesic distance in metres to `other` on the WGS84 ellipsoid (accurate to well under a
  // millimetre; the two points may be antipodal). Not a number when a latitude lies outside
  // [-90, 90] or a value is not finite.
  double distanceFromLocation(const Location& other) const;

 private:
  Coordinate coordinate_;
  double timestamp_ = 0;
  double horizontalAccuracy_ = 0;
};

// Error codes of the location services.
enum LocationErrorCode : int {
  kLocationErrorLocationUnknown = 0,  // no position yet; the manager keeps trying
  kLocationErrorDenied = 1,           // the user or the device refused location services
  kLocationErrorNetwork = 2,          // a service needed for the answer is unreachable
};

struct LocationError {
  int code = kLocationErrorLocationUnknown;
  std::string description;
};

}  // namespace platform
