#include "Platform/base/loop_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"

using platform::RunLoop;

// Blocking work waited for on the main thread: the loop keeps serving timers and posted tasks
// meanwhile, and the work's result comes back as from a plain call.
TEST(LoopWait, TheMainLoopTurnsWhileTheWorkRuns) {
  RunLoop::resetMain(std::make_shared<platform::RealClock>());
  int ticks = 0;
  auto timer = platform::Timer::schedule(0.01, true, [&] { ++ticks; });
  std::atomic<bool> ranOffMain{false};
  const int result = platform::ResultTurningMainLoop<int>([&] {
    ranOffMain = !RunLoop::isMainThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return 42;
  });
  timer->invalidate();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(ranOffMain);
  EXPECT_GE(ticks, 5) << "the loop did not turn during the wait";
}

// On a manual clock the wait lasts as long as the work really takes: timers due meanwhile fire, and
// the clock does not race ahead of it.
TEST(LoopWait, OnAManualClockTheWaitKeepsTheRealPace) {
  auto clock = std::make_shared<platform::ManualClock>();
  RunLoop::resetMain(clock);
  int ticks = 0;
  auto timer = platform::Timer::schedule(0.01, true, [&] { ++ticks; });
  platform::WaitTurningMainLoop(
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
  timer->invalidate();
  EXPECT_GE(clock->monotonic(), 0.14);
  EXPECT_LT(clock->monotonic(), 10.0);
  EXPECT_GE(ticks, 5);
  RunLoop::resetMain(std::make_shared<platform::RealClock>());
}

TEST(LoopWait, OffTheMainThreadTheWorkRunsInPlace) {
  RunLoop::resetMain(std::make_shared<platform::RealClock>());
  std::thread::id caller, ranOn;
  std::thread t([&] {
    caller = std::this_thread::get_id();
    platform::WaitTurningMainLoop([&] { ranOn = std::this_thread::get_id(); });
  });
  t.join();
  EXPECT_EQ(ranOn, caller);
}
