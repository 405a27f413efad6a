#pragma once
// Where the service reads the time of day: the system's clock, or one a test moves on.
#include <memory>
#include <string>

namespace service {

class ServiceClock {
 public:
  virtual ~ServiceClock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual double now() const = 0;
  // Seconds that never go back, for deadlines; moved on together with now().
  virtual double monotonic() const = 0;
};

// The system's clock.
std::shared_ptr<const ServiceClock> SystemClock();

// The system's clocks plus the seconds written in `path` (a decimal number, read at every reading,
// so that a test moves the service's time by rewriting the file; write it whole and rename it into
// place). A file that cannot be read or parsed adds nothing.
std::shared_ptr<const ServiceClock> OffsetFileClock(std::string path);

// Reads the seconds `path` holds; false when it cannot be read or parsed.
bool ReadClockOffset(const std::string& path, double* seconds);

}  // namespace service
