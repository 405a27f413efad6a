#include "Platform/base/loop_wait.h"

#include <atomic>
#include <memory>
#include <thread>

#include "Platform/base/run_loop.h"

namespace platform {

void WaitTurningMainLoop(const std::function<void()>& work) {
  if (!RunLoop::isMainThread()) {
    work();
    return;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  RunLoop& loop = RunLoop::main();
  // The work goes on at the real pace (a transfer, a file): so does a manual clock meanwhile.
  auto realTime = loop.holdRealTime();
  std::thread worker([&work, done, &loop] {
    work();
    done->store(true);
    // Wakes the loop so that the wait ends at once.
    loop.post([] {});
  });
  while (!done->load()) loop.runUntil([&] { return done->load(); }, 3600);
  worker.join();
}

}  // namespace platform
