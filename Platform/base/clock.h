#pragma once
// Every time the system reads comes from one Clock: real in the application, manual in unit tests.
#include <atomic>
#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds, for timers and time-outs.
  virtual double monotonic() const = 0;
  // Wall-clock seconds since 1970-01-01 00:00:00 UTC.
  virtual double wallNow() const = 0;
  // True when time only moves when the run loop jumps it (tests).
  virtual bool isManual() const { return false; }
};

class RealClock : public Clock {
 public:
  double monotonic() const override;
  double wallNow() const override;
};

// Time stands still until advanced; the run loop jumps it from one due timer to the next.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double wallStart = 1.7e9) : wall0_(wallStart) {}
  double monotonic() const override { return mono_.load(); }
  double wallNow() const override { return wall0_.load() + mono_.load(); }
  bool isManual() const override { return true; }
  void advance(double seconds) { mono_.store(mono_.load() + seconds); }
  void advanceTo(double monotonicTime) {
    if (monotonicTime > mono_.load()) mono_.store(monotonicTime);
  }
  // Sets the wall clock so that wallNow() reads `wall` now.
  void setWallNow(double wall) { wall0_.store(wall - mono_.load()); }

 private:
  std::atomic<double> mono_{0.0};
  std::atomic<double> wall0_;
};

// Seconds since 1970 from the main run loop's clock.
double Now();

}  // namespace platform
