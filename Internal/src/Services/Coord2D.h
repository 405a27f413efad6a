#pragma once
// A geographic position: latitude and longitude in degrees, a short distance text towards another
// position, and the district name found once by reverse geocoding.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/location/location.h"

class Coord2D : public std::enable_shared_from_this<Coord2D> {
 public:
  using PositionNameHandler = std::function<void(
      const std::optional<std::string>& name, const std::optional<platform::LocationError>& error)>;

  // Latitude 0, longitude 0, no place name.
  Coord2D() = default;
  // initWithCLCoord: copies both numbers; no place name.
  explicit Coord2D(const platform::Coordinate& coord);

  double latitude() const { return latitude_; }
  void setLatitude(double v) { latitude_ = v; }
  double longitude() const { return longitude_; }
  void setLongitude(double v) { longitude_ = v; }
  const std::optional<std::string>& stringGeoName() const { return stringGeoName_; }
  void setStringGeoName(std::optional<std::string> v) { stringGeoName_ = std::move(v); }

  platform::Coordinate getCoord() const;

  // "12km" from 1000 m on (whole kilometres, truncated), "999m" below.
  std::string getDistanceWithUnit(const Coord2D& other) const;
  // The text for a distance in metres, truncated towards zero.
  static std::string distanceText(double metres);

  // Answers at once from the cached place name; otherwise looks the name up and answers later on
  // the main loop. A name found is cached; a failure or a placemark without a district is not.
  void getPositionNameWithHandler(PositionNameHandler handler);

 private:
  std::optional<std::string> stringGeoName_;
  double latitude_ = 0;
  double longitude_ = 0;
};
