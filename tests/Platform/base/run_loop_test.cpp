#include "Platform/base/run_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/base/dispatch.h"
#include "Platform/base/weak.h"
#include "Platform/ui/target_action.h"
#include "support/manual_loop.h"

using platform::RunLoop;
using platform::Timer;

TEST(RunLoop, TimersFireInOrderInVirtualTime) {
  testing_support::ManualLoop env;
  std::vector<int> order;
  auto a = Timer::schedule(0.75, false, [&] { order.push_back(2); });
  auto b = Timer::schedule(0.05, false, [&] { order.push_back(1); });
  auto c = Timer::schedule(2.0, false, [&] { order.push_back(3); });
  env.runFor(1.0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(a->isValid());
  EXPECT_TRUE(c->isValid());
  EXPECT_DOUBLE_EQ(env.clock->monotonic(), 1.0);
  c->invalidate();
  env.runFor(5.0);
  EXPECT_EQ(order.size(), 2u);
}

TEST(RunLoop, ALoopGoesWhileItsTasksAndTimersStillHoldTimers) {
  // A pending task and a timer's callback each own something that invalidates its own timer, or
  // posts to the loop, as it is destroyed: replacing the loop releases them without a deadlock.
  struct Holder {
    std::shared_ptr<Timer> timer;
    ~Holder() {
      timer->invalidate();
      RunLoop::main().post([] {});
    }
  };
  auto first = std::make_unique<testing_support::ManualLoop>();
  int fired = 0;
  auto held = std::make_shared<Holder>();
  held->timer = Timer::schedule(10, false, [&] { ++fired; });
  RunLoop::main().post([held] {});
  auto other = std::make_shared<Holder>();
  other->timer = Timer::schedule(20, false, [&] { ++fired; });
  Timer::schedule(30, false, [other] {});
  held.reset();
  other.reset();
  first.reset();
  testing_support::ManualLoop second;
  second.runFor(40);
  EXPECT_EQ(fired, 0);
}

TEST(RunLoop, RepeatingTimerSkipsMissedFirings) {
  testing_support::ManualLoop env;
  int fired = 0;
  auto t = Timer::schedule(0.1, true, [&] { ++fired; });
  env.runFor(0.35);
  EXPECT_EQ(fired, 3);
  // The loop was busy for a whole second: one late firing, not ten.
  env.clock->advance(1.0);
  env.runFor(0.0);
  EXPECT_EQ(fired, 4);
  EXPECT_GT(t->fireTime(), env.clock->monotonic());
  t->invalidate();
}

TEST(RunLoop, ATimerSlowerThanItsIntervalStarvesNeitherInputNorTheObserver) {
  // A repeating callback that always takes longer than its interval (a camera frame too slow for
  // its rate) is due again at every turn: the loop still reads its sources and runs its
  // before-wait observer each turn, fires the timer once a turn, and can be stopped from input.
  testing_support::ManualLoop env;
  RunLoop& loop = RunLoop::main();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int fired = 0, observed = 0, firedAtInput = -1;
  auto slow = Timer::schedule(0.066, true, [&] {
    ++fired;
    env.clock->advance(0.13);
    if (fired == 500) RunLoop::main().stop();  // the loop starved: end the test, not hang
  });
  loop.setBeforeWaitObserver([&] {
    ++observed;
    // Input arrives while the timer keeps the loop busy.
    if (fired == 3) [[maybe_unused]] auto n = write(fds[1], "x", 1);
  });
  loop.watchFd(fds[0], POLLIN, [&](int) {
    char c;
    [[maybe_unused]] auto n = read(fds[0], &c, 1);
    firedAtInput = fired;
    loop.stop();
  });
  loop.run();
  loop.unwatchFd(fds[0]);
  loop.setBeforeWaitObserver(nullptr);
  slow->invalidate();
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(firedAtInput, 4) << "the fd was not read in the turn after it became readable";
  EXPECT_GE(observed, fired) << "the observer did not run at every turn";
  // The timer fired once a turn, skipping what it missed: no burst to catch up.
  EXPECT_EQ(fired, 4);
}

TEST(RunLoop, BusyTurnsStillRunTimersAndTheObserver) {
  // A task that posts itself again at every turn: due timers and the observer still get turns.
  testing_support::ManualLoop env;
  RunLoop& loop = RunLoop::main();
  int tasks = 0, observed = 0, fired = 0;
  std::function<void()> again = [&] {
    if (++tasks < 1000) loop.post(again);
  };
  loop.post(again);
  auto t = Timer::schedule(0, false, [&] { ++fired; });
  loop.setBeforeWaitObserver([&] { ++observed; });
  loop.runUntil([&] { return fired > 0 && observed > 0; }, 1);
  loop.setBeforeWaitObserver(nullptr);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(observed, 1);
  EXPECT_LT(tasks, 10);
}

TEST(RunLoop, ReentrantRunForInsideACallback) {
  testing_support::ManualLoop env;
  std::vector<std::string> log;
  auto outer = Timer::schedule(0.5, false, [&] {
    log.push_back("outer-start");
    RunLoop::main().runFor(1.0);  // a modal wait spins the loop
    log.push_back("outer-end");
  });
  auto inner = Timer::schedule(1.0, false, [&] { log.push_back("inner"); });
  env.runFor(3.0);
  EXPECT_EQ(log, (std::vector<std::string>{"outer-start", "inner", "outer-end"}));
}

TEST(RunLoop, BeforeWaitObserverGoesOnInALoopItSpins) {
  // A window's observer handles a click that asks a question and waits for the answer: the
  // loop it spins must call it again (to take the answering click), one level deeper only.
  testing_support::ManualLoop env;
  int depth = 0, deepest = 0;
  bool asked = false, answered = false;
  RunLoop::main().setBeforeWaitObserver([&] {
    deepest = std::max(deepest, ++depth);
    if (!asked) {
      asked = true;
      RunLoop::main().runUntil([&] { return answered; }, 10);
    } else if (depth > 1) {
      answered = true;
    }
    --depth;
  });
  env.runFor(0.5);
  RunLoop::main().setBeforeWaitObserver(nullptr);
  EXPECT_TRUE(answered);
  EXPECT_EQ(deepest, 2);
}

TEST(RunLoop, RunUntilTimesOutInVirtualTimeAndSeesWorkFromOtherThreads) {
  testing_support::ManualLoop env;
  EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 30.0));
  EXPECT_DOUBLE_EQ(env.clock->monotonic(), 30.0);

  bool done = false;
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Background).async([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::DispatchMainAsync([&] { done = true; });
  });
  // The loop waits for background work instead of jumping past it.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 0.125));
}

TEST(RunLoop, PostFromManyThreadsKeepsEveryTask) {
  testing_support::ManualLoop env;
  int count = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 100; ++j) platform::PostMain([] {});
    });
  for (auto& t : threads) t.join();
  platform::PostMain([&] { ++count; });
  env.runFor(0);
  EXPECT_EQ(count, 1);
}

TEST(RunLoop, CallbacksBoundWeaklyDieWithTheirTarget) {
  testing_support::ManualLoop env;
  struct Target {
    int hits = 0;
  };
  auto target = std::make_shared<Target>();
  int* hits = &target->hits;
  auto t =
      Timer::schedule(0.1, true, platform::BindWeak(target, [](Target* self) { ++self->hits; }));
  env.runFor(0.25);
  EXPECT_EQ(*hits, 2);
  target.reset();
  env.runFor(1.0);  // would touch freed memory under ASan if not dropped
  t->invalidate();

  int calls = 0;
  std::function<void()> cb;
  {
    platform::CancelToken token;
    cb = token.wrap([&] { ++calls; });
    cb();
  }
  cb();
  EXPECT_EQ(calls, 1);
}

TEST(RunLoop, ManualClockWaitsForSlowBackgroundWorkBeforeJumping) {
  // A task slower than any grace period (as under the sanitizers): its answer must still arrive
  // before the virtual clock passes the timer that gives up waiting for it.
  testing_support::ManualLoop env;
  std::vector<std::string> log;
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default).async([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    platform::DispatchMainAsync([] {});
  });
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default).async([&log] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::DispatchMainAsync([&log] { log.push_back("answer"); });
  });
  auto giveUp = Timer::schedule(0.01, false, [&] { log.push_back("time-out"); });
  env.runFor(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"answer", "time-out"}));
}

TEST(RunLoop, AHoldOnRealTimeKeepsTheManualClockAtTheRealPaceAndMayOutliveTheLoop) {
  auto env = std::make_unique<testing_support::ManualLoop>();
  int fired = 0;
  auto timer = Timer::schedule(0.1, false, [&] { ++fired; });
  auto hold = RunLoop::main().holdRealTime();
  const auto start = std::chrono::steady_clock::now();
  env->runFor(0.25);
  const double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(real, 0.24);
  EXPECT_EQ(fired, 1);
  hold.reset();
  const auto jump = std::chrono::steady_clock::now();
  env->runFor(3600);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - jump).count(), 1.0);
  auto late = RunLoop::main().holdRealTime();
  env.reset();
  late.reset();  // after its loop is gone
}

// The weak idiom from inside a method: WeakFrom/SharedFrom give the derived type, BindWeak(this)
// and ActionFor(this) drop the call once the object is gone.
TEST(WeakIdiom, HandlesFromThisAndCallbacksThatOutliveTheirTarget) {
  testing_support::ManualLoop env;
  struct Base : std::enable_shared_from_this<Base> {
    virtual ~Base() = default;
  };
  struct Other {
    virtual ~Other() = default;
    int pad = 0;
  };
  struct Derived : Other, Base {
    int hits = 0;
    std::shared_ptr<Timer> start() {
      EXPECT_EQ(platform::SharedFrom(this).get(), this);
      EXPECT_EQ(platform::WeakFrom(this).lock().get(), this);
      return Timer::schedule(0.1, true,
                             platform::BindWeak(this, [](Derived* self) { ++self->hits; }));
    }
    std::function<void(int&)> action() {
      return platform::ActionFor<int>(this, [](Derived& self, int& sender) { sender = self.hits; });
    }
  };
  Derived unowned;
  EXPECT_TRUE(platform::WeakFrom(&unowned).expired());
  EXPECT_THROW(platform::SharedFrom(&unowned), std::bad_weak_ptr);

  auto d = std::make_shared<Derived>();
  auto timer = d->start();
  auto act = d->action();
  env.runFor(0.25);
  int seen = -1;
  act(seen);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(d.use_count(), 1);  // nothing above holds it
  d.reset();
  env.runFor(1.0);  // ASan reports a use after free if a call got through
  seen = -1;
  act(seen);
  EXPECT_EQ(seen, -1);
  timer->invalidate();
}

TEST(RunLoop, RealClockTimerAndStop) {
  RunLoop::resetMain(std::make_shared<platform::RealClock>());
  int fired = 0;
  auto t = Timer::schedule(0.01, false, [&] {
    ++fired;
    RunLoop::main().stop();
  });
  RunLoop::main().run();
  EXPECT_EQ(fired, 1);
  RunLoop::resetMain(std::make_shared<platform::ManualClock>());
}

TEST(Semaphore, SignalledFromAnotherThread) {
  platform::Semaphore sem;
  std::thread t([&] { sem.signal(); });
  EXPECT_TRUE(sem.wait(5.0));
  t.join();
  EXPECT_FALSE(sem.wait(0.01));
}
