#include "Platform/location/location.h"

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <limits>

namespace platform {

double Location::distanceFromLocation(const Location& other) const {
  const Coordinate& a = coordinate_;
  const Coordinate& b = other.coordinate_;
  if (!std::isfinite(a.latitude) || !std::isfinite(a.longitude) || !std::isfinite(b.latitude) ||
      !std::isfinite(b.longitude) || std::fabs(a.latitude) > 90 || std::fabs(b.latitude) > 90)
    return std::numeric_limits<double>::quiet_NaN();
  // Karney's geodesic solution (GeographicLib), which converges for every pair of points.
  double metres = 0;
  GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude,
                                           metres);
  return metres;
}

}  // namespace platform
