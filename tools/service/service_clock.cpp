#include "service_clock.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "text_util.h"

namespace service {
namespace {

class SystemServiceClock : public ServiceClock {
 public:
  double now() const override { return NowSeconds(); }
};

class OffsetFileServiceClock : public ServiceClock {
 public:
  explicit OffsetFileServiceClock(std::string path) : path_(std::move(path)) {}
  double now() const override {
    double offset = 0;
    if (!ReadClockOffset(path_, &offset)) offset = 0;
    return NowSeconds() + offset;
  }

 private:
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
