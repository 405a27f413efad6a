/*
 * Keeps a position as two doubles and turns it into a platform coordinate whenever a distance or a
 * place name is needed. The distance goes through a platform location pair and then through the
 * text formatter. The place name is cached in the object: the first request asks a fresh geocoder,
 * and later requests answer straight from the cache.
 */
#include "Services/Coord2D.h"

#include <cmath>

#include "Platform/base/format.h"
#include "Platform/location/geocoder.h"

Coord2D::Coord2D(const platform::Coordinate& coord)
    : latitude_(coord.latitude), longitude_(coord.longitude) {}

platform::Coordinate Coord2D::getCoord() const {
  return platform::Coordinate{latitude_, longitude_};
}

std::string Coord2D::distanceText(double metres) {
  // Truncated, never rounded up; the integer conversion of an out-of-range value is avoided.
  auto whole = [](double v) -> long long {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v > 9e18) return 9000000000000000000LL;
    if (v < -9e18) return -9000000000000000000LL;
    return static_cast<long long>(v);
  };
  // The switch happens at exactly 1000 m, so 999.9 gives "999m" and 1999.9 gives "1km", because
  // 1.9999 is truncated.
  if (metres >= 1000.0) return platform::Fmt("%dkm", whole(metres / 1000.0));
  return platform::Fmt("%dm", whole(metres));
}

std::string Coord2D::getDistanceWithUnit(const Coord2D& other) const {
  platform::Location from(getCoord(), 0);
  platform::Location to(other.getCoord(), 0);
  return distanceText(from.distanceFromLocation(to));
}

void Coord2D::getPositionNameWithHandler(PositionNameHandler handler) {
  // A cached name answers synchronously, before this call returns, and no geocoder is made.
  if (stringGeoName_) {
    if (handler) handler(stringGeoName_, std::nullopt);
    return;
  }
  auto geocoder = std::make_shared<platform::Geocoder>();
  // The value and the geocoder stay alive until the answer has come.
  auto self = weak_from_this().lock();
  platform::Location where(getCoord(), 0);
  geocoder->reverseGeocodeLocation(where,
                                   [self, geocoder, raw = this, handler = std::move(handler)](
                                       const std::vector<platform::Placemark>& placemarks,
                                       const std::optional<platform::LocationError>& error) {
                                     if (error) {
                                       if (handler) handler(std::nullopt, error);
                                       return;
                                     }
                                     std::optional<std::string> name;
                                     // Only the first placemark's district is used; an empty list,
                                     // or a district that is absent, gives no name.
                                     if (!placemarks.empty()) name = placemarks.front().subLocality;
                                     if (handler) handler(name, std::nullopt);
                                     // A value not held by a shared owner cannot be kept alive: its
                                     // cache is left alone.
                                     if (self && name) raw->stringGeoName_ = name;
                                   });
}
