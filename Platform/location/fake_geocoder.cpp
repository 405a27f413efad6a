/*
 * Installs itself as the process-wide geocoding service, records every location it is asked about,
 * and answers each lookup with the answer set last. All state sits behind one mutex.
 */
#include "Platform/location/fake_geocoder.h"

#include "Platform/base/run_loop.h"

namespace platform {

std::shared_ptr<FakeGeocoder> FakeGeocoder::install() {
  auto fake = std::make_shared<FakeGeocoder>();
  Geocoder::setService(fake);
  return fake;
}

void FakeGeocoder::uninstall() {
  if (Geocoder::service().get() == this) Geocoder::setService(nullptr);
}

void FakeGeocoder::answerPlacemarks(std::vector<Placemark> placemarks) {
  std::lock_guard<std::mutex> lock(mutex_);
  placemarks_ = std::move(placemarks);
  // Setting placemarks clears a pending error, because an error otherwise wins over placemarks.
  error_.reset();
}

void FakeGeocoder::answerError(LocationError error) {
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = std::move(error);
}

std::vector<Location> FakeGeocoder::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeGeocoder::reverseGeocode(const Location& location, GeocodeCompletion completion) {
  std::vector<Placemark> placemarks;
  std::optional<LocationError> error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(location);
    // The answer is copied under the lock and posted after it is released, so the completion runs
    // later on the main loop, never inside this call or while the lock is held.
    if (error_)
      error = error_;
    else
      placemarks = placemarks_;
  }
  RunLoop::main().post([completion = std::move(completion), placemarks = std::move(placemarks),
                        error = std::move(error)] { completion(placemarks, error); });
}

}  // namespace platform
