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
  const auto result = platform::ResultTurningMainLoop<int>([&] {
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

// The application asked to end (its loop stopped) while a transfer hangs: a wait that may leave
// its work ends at once and says so, the work goes on owning what it uses; a wait for work that
// must finish still waits for it.
TEST(LoopWait, AnEndingApplicationLeavesWorkThatMayBeLeft) {
  auto clock = std::make_shared<platform::ManualClock>();
  RunLoop::resetMain(clock);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto stop = platform::Timer::schedule(0.05, false, [] { RunLoop::main().stop(); });
  const auto result = platform::ResultTurningMainLoop<int>([release, finished] {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished->store(true);
    return 1;
  });
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(finished->load());
  EXPECT_LT(clock->monotonic(), 5.0);
  EXPECT_EQ(platform::LeftWorkStillRunning(), 1);
  release->store(true);
  while (platform::LeftWorkStillRunning() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(finished->load());

  // Work that must end is waited for, stopped loop or not.
  bool written = false;
  platform::WaitTurningMainLoop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    written = true;
  });
  EXPECT_TRUE(written);
  // Unhurried, the result comes back.
  RunLoop::resetMain(std::make_shared<platform::ManualClock>());
  EXPECT_EQ(platform::ResultTurningMainLoop<int>([] { return 7; }), 7);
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
