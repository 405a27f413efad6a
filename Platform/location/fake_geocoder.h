#pragma once
// A geocoding service for tests: records each lookup and answers on the main loop with the
// placemarks or the error it was given (by default one placemark without names).
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/location/geocoder.h"

namespace platform {

class FakeGeocoder : public GeocodingService, public std::enable_shared_from_this<FakeGeocoder> {
 public:
  // Makes a fake and installs it behind every Geocoder.
  static std::shared_ptr<FakeGeocoder> install();
  // Restores the default service when this fake is still the installed one.
  void uninstall();

  void answerPlacemarks(std::vector<Placemark> placemarks);
  void answerError(LocationError error);
  // The positions asked for, in order.
  std::vector<Location> requests() const;

  void reverseGeocode(const Location& location, GeocodeCompletion completion) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Placemark> placemarks_ = {Placemark{}};
  std::optional<LocationError> error_;
  std::vector<Location> requests_;
};

}  // namespace platform
