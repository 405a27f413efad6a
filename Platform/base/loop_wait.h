#pragma once
// Blocking work that the main thread waits for while its run loop keeps turning: the work runs on
// a worker thread, and the main loop goes on drawing, firing timers and serving other events until
// it is done. The caller sees the same order of steps and the same result as a plain blocking call.
// As the main thread would be blocked, the interface takes no input meanwhile (see
// SetMainWaitHold). The work must not touch views; alerts it asks for are shown by the main loop.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// Runs `work` and returns when it has finished, whatever happens meanwhile (work of its own that
// must end, as writing a file). Called off the main thread, it simply runs `work`.
void WaitTurningMainLoop(const std::function<void()>& work);

// The same for work that may be left unfinished (a transfer): when the application is asked to
// end while it runs (its main loop is stopped), the wait ends at once and returns false, and the
// work runs on by itself to its end with nothing waiting for it. So `work` must own everything it
// touches (capture by value or shared ownership, never references to the caller's locals).
bool WaitTurningMainLoopUnlessEnding(std::function<void()> work);

// Waits for `work`'s result as WaitTurningMainLoopUnlessEnding does; nullopt when the application
// is ending and the work was left.
template <typename R>
std::optional<R> ResultTurningMainLoop(std::function<R()> work) {
  auto result = std::make_shared<std::optional<R>>();
  if (!WaitTurningMainLoopUnlessEnding(
          [work = std::move(work), result] { result->emplace(work()); }))
    return std::nullopt;
  return std::move(*result);
}

// Every wait above stands for a main thread blocked by a synchronous call, so it keeps the user
// interface from acting meanwhile: the interface sets `hold`, which a wait calls as it begins,
// keeping what it returns until it ends (the key window takes no input while it lives). Main
// thread only.
void SetMainWaitHold(std::function<std::shared_ptr<void>()> hold);
// What the interface holds for such a wait; null when it set nothing.
std::shared_ptr<void> HoldMainForWait();

// How many waits were left to their work that still runs (the process should end without
// waiting for them: they may be stuck on a peer that does not answer).
int LeftWorkStillRunning();

}  // namespace platform
