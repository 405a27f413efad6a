#pragma once
// Installs a main run loop on a manual clock for the life of a test: runFor jumps from one due
// timer to the next, so waits cost no real time and a hang shows as a failed expectation.
#include <memory>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"

namespace testing_support {

class ManualLoop {
 public:
  explicit ManualLoop(double wallStart = 1.7e9)
      : clock(std::make_shared<platform::ManualClock>(wallStart)) {
    platform::RunLoop::resetMain(clock);
  }
  ~ManualLoop() { platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>()); }
  platform::RunLoop& loop() { return platform::RunLoop::main(); }
  void runFor(double seconds) { loop().runFor(seconds); }
  std::shared_ptr<platform::ManualClock> clock;
};

}  // namespace testing_support
