#pragma once
// The main run loop: posted tasks, timers and file-descriptor sources, all on one thread.
// runFor/runUntil may be called re-entrantly from inside a callback (modal waits spin the loop).
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/base/clock.h"

namespace platform {

class RunLoop;

// A scheduled callback. The loop keeps a valid timer alive; invalidate() (or the loop's end) drops
// it. A repeating timer that falls behind skips the firings it missed instead of bursting, and
// fires at most once a turn of its loop: one whose callback takes longer than its interval still
// leaves every turn to the file descriptors and the before-wait observer too.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  // Schedules on the main run loop.
  static std::shared_ptr<Timer> schedule(double interval, bool repeats, std::function<void()> fn);
  void invalidate();
  bool isValid() const { return valid_; }
  double interval() const { return interval_; }
  double fireTime() const { return fireTime_; }

 private:
  friend class RunLoop;
  Timer() = default;
  RunLoop* loop_ = nullptr;
  std::uint64_t id_ = 0;
  double interval_ = 0;
  double fireTime_ = 0;
  bool repeats_ = false;
  bool valid_ = true;
  std::function<void()> fn_;
};

class RunLoop {
 public:
  explicit RunLoop(std::shared_ptr<Clock> clock);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process's main loop, created with a real clock on first use from the main thread.
  static RunLoop& main();
  // Replaces the main loop (tests install one on a ManualClock). The calling thread becomes main.
  static void resetMain(std::shared_ptr<Clock> clock);
  static bool isMainThread();

  Clock& clock() const { return *clock_; }
  std::shared_ptr<Clock> clockPtr() const { return clock_; }

  // Thread-safe: runs `fn` on the loop's thread at its next turn, in posting order.
  void post(std::function<void()> fn);

  std::shared_ptr<Timer> addTimer(double interval, bool repeats, std::function<void()> fn);

  // File-descriptor sources (poll events POLLIN/POLLOUT). Main thread only.
  using FdCallback = std::function<void(int revents)>;
  void watchFd(int fd, short events, FdCallback cb);
  void unwatchFd(int fd);

  // Runs the loop for `seconds` of its clock, then returns. Re-entrant.
  void runFor(double seconds);
  // Runs until `done()` is true (checked after every event) or `timeout` seconds pass.
  // Returns done().
  bool runUntil(const std::function<bool()>& done, double timeout);
  // Runs until stop() is called (the application's main loop).
  void run();
  void stop();
  bool stopped() const { return stopRequested_; }
  // Whether a run/runFor/runUntil call is under way (asked on the loop's thread).
  bool isRunning() const { return depth_ > 0; }

  // Called on the loop's thread each time the loop is about to wait for more work (or, on a
  // manual clock, to jump it), and after every turn that handled work: however busy the loop
  // is, it runs at every turn. It may post work or add timers. The desktop window draws its
  // frames there. One observer; an empty function removes it.
  void setBeforeWaitObserver(std::function<void()> fn) { beforeWait_ = std::move(fn); }

  // Number of pending timers (tests).
  std::size_t timerCount() const;

  // Work that goes on outside the loop at the real pace (a transfer on the network) holds the
  // returned token while it runs. While any token lives, a loop on a manual clock waits for its
  // sources in real time and moves the clock on by the real time that passed, instead of jumping
  // to the next timer: time-outs and timers keep their real relation to that work. Thread-safe;
  // the token may outlive the loop.
  std::shared_ptr<void> holdRealTime();

 private:
  friend class Timer;
  void cancelTimer(std::uint64_t id);
  // Handles one batch of ready work, waiting until `deadline` (monotonic) at most.
  // Returns false when there was nothing to do before the deadline.
  bool turn(double deadline);
  bool runPosted();
  bool fireDueTimer();
  // Runs the before-wait observer unless it is running further up; true when it ran.
  bool runBeforeWait();
  bool pollFds(double waitSeconds);
  double nextTimerTime() const;
  void wake();

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::multimap<double, std::shared_ptr<Timer>> timers_;
  std::uint64_t nextTimerId_ = 1;
  struct FdSource {
    short events;
    std::shared_ptr<FdCallback> cb;
  };
  std::map<int, FdSource> fds_;
  int wakeFd_ = -1;
  std::atomic<bool> stopRequested_{false};
  std::thread::id thread_;
  std::function<void()> beforeWait_;
  std::shared_ptr<std::atomic<int>> realTimeHolds_ = std::make_shared<std::atomic<int>>(0);
  // How many run/runFor/runUntil calls are under way, and the depth whose turn runs the
  // before-wait observer (-1: none).
  int depth_ = 0;
  int beforeWaitDepth_ = -1;
  // The observer ran after the last turn's work, and nothing has happened since.
  bool observedAfterWork_ = false;
  struct Nesting {
    explicit Nesting(int& depth) : level(depth) { ++level; }
    ~Nesting() { --level; }
    int& level;
  };
};

// Debug builds stop where views and screens are used off the main thread.
#ifdef NDEBUG
#define PLATFORM_ASSERT_MAIN_THREAD() ((void)0)
#else
#define PLATFORM_ASSERT_MAIN_THREAD() \
  assert(::platform::RunLoop::isMainThread() && "views and screens belong to the main thread")
#endif

// Shorthands on the main loop.
inline void PostMain(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }
inline void RunFor(double seconds) { RunLoop::main().runFor(seconds); }

}  // namespace platform
