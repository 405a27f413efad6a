#pragma once
// A fresh environment (platform/base/context.h) whose main run loop is on a manual clock, for the
// life of a test: runFor jumps from one due timer to the next, so waits cost no real time and a
// hang shows as a failed expectation. Everything process-wide the test touches lives in it and
// goes with it.
#include <memory>

#include "Platform/base/clock.h"
#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"

namespace testing_support {

class ManualLoop {
 public:
  explicit ManualLoop(double wallStart = 1.7e9)
      : clock(std::make_shared<platform::ManualClock>(wallStart)), environment(clock) {}
  platform::RunLoop& loop() { return platform::RunLoop::main(); }
  void runFor(double seconds) { loop().runFor(seconds); }
  std::shared_ptr<platform::ManualClock> clock;
  platform::Environment environment;
};

}  // namespace testing_support
