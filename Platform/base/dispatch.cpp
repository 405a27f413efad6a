#include "Platform/base/dispatch.h"

#include <atomic>
#include <cassert>
#include <exception>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"

namespace platform {

namespace {
std::atomic<int> gOutstanding{0};  // allow-listed: counts work on the process's worker threads

void TaskThrew(const std::string& queue, const std::string& what) {
  Log("dispatch queue " + queue + ": a task threw " + what);
  assert(!"a task on a dispatch queue threw");
}
}  // namespace

// Tasks queued or running on the global queues; the manual-clock loop waits for them.
int OutstandingBackgroundWork() { return gOutstanding.load(); }

DispatchQueue::DispatchQueue(std::string name, int threads) : name_(std::move(name)) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void DispatchQueue::async(std::function<void()> fn) {
  gOutstanding.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

void DispatchQueue::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
}

void DispatchQueue::worker() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      fn = std::move(tasks_.front());
      tasks_.pop_front();
      ++busy_;
    }
    // A task never takes its worker down with it, but its failure is not silent: it is logged,
    // and a Debug build stops there (a task must not throw: nothing throws across a callback).
    try {
      fn();
    } catch (const std::exception& e) {
      TaskThrew(name_, e.what());
    } catch (...) {
      TaskThrew(name_, "an exception of unknown type");
    }
    fn = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    gOutstanding.fetch_sub(1);
    idle_.notify_all();
  }
}

DispatchQueue& DispatchQueue::global(Priority priority) {
  // Leaked on purpose: worker threads must outlive every static that might queue work at exit.
  // (The process's threads, shared by every environment: allow-listed.)
  static auto* high = new DispatchQueue("high", 2);
  static auto* def = new DispatchQueue("default", 2);
  static auto* background = new DispatchQueue("background", 2);
  switch (priority) {
    case Priority::High:
      return *high;
    case Priority::Default:
      return *def;
    case Priority::Background:
      return *background;
  }
  return *def;
}

void DispatchMainAsync(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }

void DispatchMainSync(const std::function<void()>& fn) {
  if (RunLoop::isMainThread()) {
    fn();
    return;
  }
  auto done = std::make_shared<Semaphore>();
  RunLoop::main().post([&fn, done] {
    fn();
    done->signal();
  });
  done->wait();
}

void Semaphore::signal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++value_;
  }
  cv_.notify_one();
}

bool Semaphore::wait(double timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return value_ > 0; };
  if (timeout < 0) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::duration<double>(timeout), ready)) {
    return false;
  }
  --value_;
  return true;
}

}  // namespace platform
