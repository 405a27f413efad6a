#pragma once
// Global queues (small thread pools), the main queue, semaphores and once.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class DispatchQueue {
 public:
  enum class Priority { High, Default, Background };
  DispatchQueue(std::string name, int threads);
  ~DispatchQueue();
  void async(std::function<void()> fn);
  // Blocks until every task queued so far has run (tests).
  void drain();
  static DispatchQueue& global(Priority priority);

 private:
  void worker();
  std::string name_;
  std::mutex mutex_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  int busy_ = 0;
  bool stopping_ = false;
};

// Runs on the main run loop at its next turn (dispatch_async to the main queue).
void DispatchMainAsync(std::function<void()> fn);
// Runs `fn` on the main run loop and waits until it has run; at once when called on the main
// thread.
void DispatchMainSync(const std::function<void()>& fn);

class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  void signal();
  // Waits forever (timeout < 0) or up to `timeout` real seconds; true when signalled.
  bool wait(double timeout = -1);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace platform
