#include "Platform/location/geocoder.h"

#include <mutex>

#include "Platform/base/run_loop.h"
#include "Platform/base/shared_state.h"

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

std::mutex gMutex;
std::shared_ptr<GeocodingService> gService;

}  // namespace

void Geocoder::setService(std::shared_ptr<GeocodingService> service) {
  std::lock_guard<std::mutex> lock(gMutex);
  gService = std::move(service);
}

std::shared_ptr<GeocodingService> Geocoder::service() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gService) gService = std::make_shared<UnavailableGeocodingService>();
  return gService;
}

void Geocoder::reverseGeocodeLocation(const Location& location, GeocodeCompletion completion) {
  if (!completion)
    completion = [](const std::vector<Placemark>&, const std::optional<LocationError>&) {};
  service()->reverseGeocode(location, std::move(completion));
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 = platform::RegisterReset(platform::ResetGroup::Platform,
                                             [] { platform::Geocoder::setService(nullptr); });
}  // namespace
