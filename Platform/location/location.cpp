/*
 * Measures distances between positions by calling into a geodesic module that is loaded from a
 * shared library at first use.
 */
#include "Platform/location/location.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "Platform/base/log.h"
#include "Platform/base/shared_library.h"

namespace platform {

namespace {

struct GeodesicModule {
  double (*distance)(double lat1, double lon1, double lat2, double lon2);
};

// The geodesic module beside the program (Platform/modules/geodesic.cpp); nullptr, logged once,
// when it cannot be opened.
const GeodesicModule* Geodesic() {
  static LazyLibrary<GeodesicModule> module(
      ModulePath("libtavri_geodesic.so"),
      [](SymbolBinder& bind, GeodesicModule& t) { bind(t.distance, "tavri_geodesic_distance"); });
  static std::once_flag reported;
  std::string why;
  const GeodesicModule* loaded = module.get(&why);
  // call_once keeps a module that can never be opened from logging again on every measurement.
  if (!loaded) std::call_once(reported, [&why] { Log("Distances cannot be measured: " + why); });
  return loaded;
}

}  // namespace

double Location::distanceFromLocation(const Location& other) const {
  const Coordinate& a = coordinate_;
  const Coordinate& b = other.coordinate_;
  // Longitudes only have to be finite, while latitudes must also lie in [-90, 90]. Bad input
  // returns before the module is ever loaded.
  if (!std::isfinite(a.latitude) || !std::isfinite(a.longitude) || !std::isfinite(b.latitude) ||
      !std::isfinite(b.longitude) || std::fabs(a.latitude) > 90 || std::fabs(b.latitude) > 90)
    return std::numeric_limits<double>::quiet_NaN();
  const GeodesicModule* geodesic = Geodesic();
  if (!geodesic) return std::numeric_limits<double>::quiet_NaN();
  return geodesic->distance(a.latitude, a.longitude, b.latitude, b.longitude);
}

}  // namespace platform
