#include "Platform/base/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Platform/base/context.h"
#include "Platform/base/log.h"

namespace platform {

int OutstandingBackgroundWork();

namespace {
// How long a manual-clock loop waits in real time for the global queues before giving up.
constexpr std::chrono::seconds kBackgroundWorkLimit{120};
// How long a manual-clock loop waits in real time at most before it looks again whether work
// outside still holds it to the real pace.
constexpr double kRealTimeSlice = 0.05;
}  // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), thread_(std::this_thread::get_id()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop() {
  // Timers and tasks are released outside the lock: what they hold may, as it goes, invalidate a
  // timer or post a task to this loop.
  std::multimap<double, std::shared_ptr<Timer>> timers;
  std::deque<std::function<void()>> posted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timers.swap(timers_);
    posted.swap(posted_);
  }
  for (auto& [t, timer] : timers) {
    timer->valid_ = false;
    timer->loop_ = nullptr;
  }
  posted.clear();
  timers.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted.swap(posted_);
    timers.swap(timers_);
  }
  for (auto& [t, timer] : timers) {
    timer->valid_ = false;
    timer->loop_ = nullptr;
  }
  posted.clear();
  timers.clear();
  if (wakeFd_ >= 0) close(wakeFd_);
}

RunLoop& RunLoop::main() { return Environment::current().loop(); }

void RunLoop::resetMain(std::shared_ptr<Clock> clock) {
  Environment::current().replaceLoop(std::move(clock));
}

bool RunLoop::isMainThread() {
  auto* env = Environment::currentOrNull();
  return !env || env->isMainThread();
}

void RunLoop::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  wake();
}

void RunLoop::wake() {
  if (wakeFd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
  }
}

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, std::function<void()> fn) {
  return RunLoop::main().addTimer(interval, repeats, std::move(fn));
}

void Timer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  if (loop_) loop_->cancelTimer(id_);
  loop_ = nullptr;
}

std::shared_ptr<Timer> RunLoop::addTimer(double interval, bool repeats, std::function<void()> fn) {
  std::shared_ptr<Timer> t(new Timer());
  t->loop_ = this;
  t->interval_ = std::max(0.0, interval);
  t->repeats_ = repeats && interval > 0;
  t->fn_ = std::move(fn);
  t->fireTime_ = clock_->monotonic() + t->interval_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    t->id_ = nextTimerId_++;
    timers_.emplace(t->fireTime_, t);
  }
  wake();
  return t;
}

void RunLoop::cancelTimer(std::uint64_t id) {
  std::shared_ptr<Timer> keep;  // released outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second->id_ == id) {
      keep = it->second;
      timers_.erase(it);
      break;
    }
  }
}

std::shared_ptr<void> RunLoop::holdRealTime() {
  auto holds = realTimeHolds_;
  holds->fetch_add(1);
  return std::shared_ptr<void>(nullptr, [holds](void*) { holds->fetch_sub(1); });
}

std::size_t RunLoop::timerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.size();
}

void RunLoop::watchFd(int fd, short events, FdCallback cb) {
  fds_[fd] = FdSource{events, std::make_shared<FdCallback>(std::move(cb))};
}

void RunLoop::unwatchFd(int fd) { fds_.erase(fd); }

bool RunLoop::runPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(posted_);
  }
  if (batch.empty()) return false;
  for (auto& fn : batch) {
    if (fn) fn();
  }
  return true;
}

double RunLoop::nextTimerTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.empty() ? INFINITY : timers_.begin()->first;
}

bool RunLoop::fireDueTimer() {
  std::shared_ptr<Timer> t;
  const double now = clock_->monotonic();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_.empty() || timers_.begin()->first > now) return false;
    t = timers_.begin()->second;
    timers_.erase(timers_.begin());
    if (t->repeats_) {
      // Next firing on the original grid, skipping the ones that were missed.
      double next = t->fireTime_ + t->interval_;
      if (next <= now) next += std::floor((now - next) / t->interval_ + 1) * t->interval_;
      t->fireTime_ = next;
      timers_.emplace(next, t);
    } else {
      t->valid_ = false;
      t->loop_ = nullptr;
    }
  }
  auto fn = t->fn_;  // the callback may invalidate its own timer
  if (fn) fn();
  return true;
}

bool RunLoop::pollFds(double waitSeconds) {
  std::vector<pollfd> pfds;
  pfds.push_back({wakeFd_, POLLIN, 0});
  for (auto& [fd, src] : fds_) pfds.push_back({fd, src.events, 0});
  int ms = waitSeconds <= 0 ? 0 : static_cast<int>(std::min(waitSeconds * 1000.0 + 0.999, 1e6));
  int n = ::poll(pfds.data(), pfds.size(), ms);
  if (n <= 0) return false;
  bool did = false;
  if (pfds[0].revents & POLLIN) {
    std::uint64_t v;
    [[maybe_unused]] auto r = read(wakeFd_, &v, sizeof v);
  }
  for (std::size_t i = 1; i < pfds.size(); ++i) {
    if (!pfds[i].revents) continue;
    auto it = fds_.find(pfds[i].fd);
    if (it == fds_.end()) continue;  // removed by an earlier callback
    auto cb = it->second.cb;
    (*cb)(pfds[i].revents);
    did = true;
  }
  return did;
}

bool RunLoop::runBeforeWait() {
  // The observer never runs inside itself, except in a loop it spins (a modal wait started by
  // what it handled): that loop waits too, and its observer must go on.
  if (!beforeWait_ || beforeWaitDepth_ >= depth_) return false;
  auto fn = beforeWait_;
  const int outer = beforeWaitDepth_;
  beforeWaitDepth_ = depth_;
  fn();
  beforeWaitDepth_ = outer;
  return true;
}

bool RunLoop::turn(double deadline) {
  // The tasks posted so far, then the earliest due timer (once: one that comes due again while
  // its callback runs waits for the next turn).
  bool busy = runPosted();
  if (fireDueTimer()) busy = true;
  if (busy) {
    // However long that took and however much is due again, the sources get their turn
    // (without waiting) and so does the observer: input and drawing are never starved.
    pollFds(0);
    observedAfterWork_ = runBeforeWait();
    return true;
  }
  // An observer that ran at the end of the last turn's work is not run again before the wait:
  // nothing has happened since (a window would draw its frame twice).
  if (!observedAfterWork_) runBeforeWait();
  observedAfterWork_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) return true;
  }
  if (nextTimerTime() <= clock_->monotonic()) return true;
  const double now = clock_->monotonic();
  const double next = std::min(nextTimerTime(), deadline);
  if (clock_->isManual()) {
    // Virtual time: I/O is polled, and while work runs on other threads (global queues) the loop
    // waits for it in real time, however slow it is, before jumping: its results arrive at the
    // same virtual time. Only a task stuck far beyond any real one lets the clock move on.
    if (pollFds(0)) return true;
    const auto waitStart = std::chrono::steady_clock::now();
    while (OutstandingBackgroundWork() > 0) {
      if (pollFds(0.001)) return true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!posted_.empty()) return true;
      }
      if (std::chrono::steady_clock::now() - waitStart > kBackgroundWorkLimit) {
        Log("run loop: background work still running after " +
            std::to_string(kBackgroundWorkLimit.count()) + " s; the manual clock moves on");
        break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!posted_.empty()) return true;
    }
    auto& manual = static_cast<ManualClock&>(*clock_);
    if (realTimeHolds_->load() > 0) {
      // Work outside runs at the real pace: so does the clock until it ends.
      const auto waitStart = std::chrono::steady_clock::now();
      pollFds(std::min(next - now, kRealTimeSlice));
      const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - waitStart;
      manual.advanceTo(now + waited.count());
      return true;
    }
    if (next > now) manual.advanceTo(next);
    return true;
  }
  if (now >= deadline) return false;
  pollFds(next - now);
  return true;
}

void RunLoop::runFor(double seconds) {
  const Nesting nesting(depth_);
  const double deadline = clock_->monotonic() + std::max(0.0, seconds);
  do {
    turn(deadline);
  } while (clock_->monotonic() < deadline && !stopRequested_);
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeout) {
  const Nesting nesting(depth_);
  const double deadline = clock_->monotonic() + std::max(0.0, timeout);
  while (!done()) {
    if (clock_->monotonic() >= deadline) {
      runPosted();
      return done();
    }
    turn(deadline);
  }
  return true;
}

void RunLoop::run() {
  const Nesting nesting(depth_);
  stopRequested_ = false;
  while (!stopRequested_) turn(clock_->monotonic() + 3600.0);
}

void RunLoop::stop() {
  stopRequested_ = true;
  wake();
}

}  // namespace platform
