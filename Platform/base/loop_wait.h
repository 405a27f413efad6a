#pragma once
// Blocking work that the main thread waits for while its run loop keeps turning: the work runs on
// a worker thread, and the main loop goes on drawing, firing timers and serving other events until
// it is done. The caller sees the same order of steps and the same result as a plain blocking call.
// The work must not touch views; alerts it asks for are shown by the main loop.
#include <functional>
#include <optional>
#include <utility>

namespace platform {

// Runs `work` and returns when it has finished. Called off the main thread, it simply runs `work`.
void WaitTurningMainLoop(const std::function<void()>& work);

template <typename R>
R ResultTurningMainLoop(const std::function<R()>& work) {
  std::optional<R> result;
  WaitTurningMainLoop([&] { result.emplace(work()); });
  return std::move(*result);
}

}  // namespace platform
