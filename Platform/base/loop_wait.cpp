#include "Platform/base/loop_wait.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"

namespace platform {

namespace {
struct MainWaitHold {
  std::function<std::shared_ptr<void>()> hold;
};
}  // namespace

void SetMainWaitHold(std::function<std::shared_ptr<void>()> hold) {
  PlatformState<MainWaitHold>().hold = std::move(hold);
}

std::shared_ptr<void> HoldMainForWait() {
  auto hold = PlatformState<MainWaitHold>().hold;
  return hold ? hold() : nullptr;
}

namespace {

// Left work outlives the environment that started it: the process counts it.
std::atomic<int> gLeftWork{0};

// What the waiting thread and the worker share; the worker's copy keeps it alive once the wait
// has been given up.
struct WaitState {
  std::mutex mutex;
  std::atomic<bool> done{false};
  bool left = false;
  RunLoop* loop = nullptr;  // until the work is left
  std::function<void()> work;
};

// Runs the work on a worker thread while the loop turns; with `mayLeave`, gives up once the
// loop is stopped. True when the work finished.
bool Wait(std::function<void()> work, bool mayLeave) {
  RunLoop& loop = RunLoop::main();
  auto state = std::make_shared<WaitState>();
  state->loop = &loop;
  state->work = std::move(work);
  // The work goes on at the real pace (a transfer, a file): so does a manual clock meanwhile.
  auto realTime = loop.holdRealTime();
  // The wait stands for a blocked main thread: the interface takes no input meanwhile.
  auto busy = HoldMainForWait();
  std::thread worker([state] {
    state->work();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->work = nullptr;
    state->done.store(true);
    if (state->left) {
      gLeftWork.fetch_sub(1);
      return;
    }
    // Wakes the loop so that the wait ends at once.
    state->loop->post([] {});
  });
  auto over = [&] { return state->done.load() || (mayLeave && loop.stopped()); };
  while (!over()) loop.runUntil(over, 3600);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->done.load()) {
      state->left = true;
      state->loop = nullptr;
      gLeftWork.fetch_add(1);
    }
  }
  if (state->left) {
    worker.detach();
    return false;
  }
  worker.join();
  return true;
}

}  // namespace

void WaitTurningMainLoop(const std::function<void()>& work) {
  if (!RunLoop::isMainThread()) {
    work();
    return;
  }
  Wait([&work] { work(); }, false);
}

bool WaitTurningMainLoopUnlessEnding(std::function<void()> work) {
  if (!RunLoop::isMainThread()) {
    work();
    return true;
  }
  return Wait(std::move(work), true);
}

int LeftWorkStillRunning() { return gLeftWork.load(); }

}  // namespace platform
