/*
 * Keeps the process-wide geocoding service behind a mutex and forwards every lookup to it. When
 * none is installed, the first access creates a default service that answers every lookup with a
 * network error.
 */
#include "Platform/location/geocoder.h"

#include <mutex>

#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"

namespace platform {

namespace {

class UnavailableGeocodingService : public GeocodingService {
 public:
  void reverseGeocode(const Location&, GeocodeCompletion completion) override {
    RunLoop::main().post([completion = std::move(completion)] {
      completion({}, LocationError{kLocationErrorNetwork, "unavailable"});
    });
  }
};

struct Globals {
  std::mutex mutex;
  std::shared_ptr<GeocodingService> service;
};
Globals& G() { return PlatformState<Globals>(); }

}  // namespace

void Geocoder::setService(std::shared_ptr<GeocodingService> service) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().service = std::move(service);
}

std::shared_ptr<GeocodingService> Geocoder::service() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().service) G().service = std::make_shared<UnavailableGeocodingService>();
  return G().service;
}

void Geocoder::reverseGeocodeLocation(const Location& location, GeocodeCompletion completion) {
  // A missing completion becomes a no-op, so services may call it without checking.
  if (!completion)
    completion = [](const std::vector<Placemark>&, const std::optional<LocationError>&) {};
  service()->reverseGeocode(location, std::move(completion));
}

}  // namespace platform
