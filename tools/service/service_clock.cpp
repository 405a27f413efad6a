#include "service_clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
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
  // Read on every reading with a few plain calls (no stream): a test may move the offset at any
  // moment, and a look at the file's time alone could miss two moves within one tick of the
  // file system's clock.
  double offset() const {
    char text[64];
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0) return 0;
    if (static_cast<size_t>(n) == sizeof text) {
      // Longer than any number: the careful reader decides.
      double seconds = 0;
      return ReadClockOffset(path_, &seconds) ? seconds : 0;
    }
    return ParseOffset(std::string_view(text, static_cast<size_t>(n)));
  }
  // One finite number with blanks around it, else 0.
  static double ParseOffset(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) return 0;
    for (const char* p = end; p < s.data() + s.size(); ++p) {
      if (!blank(*p)) return 0;
    }
    return v;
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
