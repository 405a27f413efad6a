#pragma once
// Reverse geocoding: the placemarks (place names) of a position. No geocoding service is reachable
// here, so by default every lookup answers the error "unavailable" on the main loop; a test
// installs a FakeGeocoder (fake_geocoder.h) to answer with placemarks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/location/location.h"

namespace platform {

struct Placemark {
  std::optional<std::string> name;
  std::optional<std::string> subLocality;  // the district below the city
  std::optional<std::string> locality;     // the city
  std::optional<std::string> country;
  Coordinate coordinate;
};

// Runs on the main thread: the placemarks, best first, or an error.
using GeocodeCompletion = std::function<void(const std::vector<Placemark>& placemarks,
                                             const std::optional<LocationError>& error)>;

// What answers lookups, process-wide.
class GeocodingService {
 public:
  virtual ~GeocodingService() = default;
  // Must answer exactly once, on the main loop, never inside this call.
  virtual void reverseGeocode(const Location& location, GeocodeCompletion completion) = 0;
};

class Geocoder {
 public:
  // The answer arrives even when this object is gone first: the completion owns what it needs.
  void reverseGeocodeLocation(const Location& location, GeocodeCompletion completion);

  // Installs the service behind every geocoder; nullptr restores the default ("unavailable").
  static void setService(std::shared_ptr<GeocodingService> service);
  static std::shared_ptr<GeocodingService> service();
};

}  // namespace platform
