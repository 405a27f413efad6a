#include "service_clock.h"

#include <sys/stat.h>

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
  // The file is replaced whole when the offset moves (a new file renamed over it), so its
  // identity and time tell whether the offset read last is still the one: a look at the file
  // instead of reading it on every request. Each thread keeps what it read last.
  struct Seen {
    const OffsetFileServiceClock* clock = nullptr;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    off_t size = -1;
    double offset = 0;
  };
  double offset() const {
    thread_local Seen seen;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return 0;
    if (seen.clock == this && seen.dev == st.st_dev && seen.ino == st.st_ino &&
        seen.mtime.tv_sec == st.st_mtim.tv_sec && seen.mtime.tv_nsec == st.st_mtim.tv_nsec &&
        seen.size == st.st_size) {
      return seen.offset;
    }
    double seconds = 0;
    if (!ReadClockOffset(path_, &seconds)) seconds = 0;
    seen = {this, st.st_dev, st.st_ino, st.st_mtim, st.st_size, seconds};
    return seconds;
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
