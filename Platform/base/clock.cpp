/*
 * Reads the steady clock and the system wall clock as floating-point seconds since each clock's
 * epoch.
 */
#include "Platform/base/clock.h"

#include <chrono>

#include "Platform/base/run_loop.h"

namespace platform {

double RealClock::monotonic() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealClock::wallNow() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Goes through the main run loop's clock, so a manual clock in tests also governs Now().
double Now() { return RunLoop::main().clock().wallNow(); }

}  // namespace platform
