#include "service_clock.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "text_util.h"

namespace service {
namespace {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class SystemServiceClock : public ServiceClock {
 public:
  double now() const override { return NowSeconds(); }
  double monotonic() const override { return SteadySeconds(); }
};

class OffsetFileServiceClock : public ServiceClock {
 public:
  explicit OffsetFileServiceClock(std::string path) : path_(std::move(path)) {}
  double now() const override { return NowSeconds() + offset(); }
  // A test only moves the offset forward, so this never goes back either.
  double monotonic() const override { return SteadySeconds() + offset(); }

 private:
  double offset() const {
    double seconds = 0;
    return ReadClockOffset(path_, &seconds) ? seconds : 0;
  }
  std::string path_;
};

}  // namespace

std::shared_ptr<const ServiceClock> SystemClock() { return std::make_shared<SystemServiceClock>(); }

std::shared_ptr<const ServiceClock> OffsetFileClock(std::string path) {
  return std::make_shared<OffsetFileServiceClock>(std::move(path));
}

bool ReadClockOffset(const std::string& path, double* seconds) {
  std::ifstream in(path);
  double v = 0;
  if (!(in >> v) || !std::isfinite(v)) return false;
  std::string rest;
  if (in >> rest) return false;
  *seconds = v;
  return true;
}

}  // namespace service
