/*
 * Drives the application in its offscreen desktop window the way a scripted person would. The
 * constructor opens the window inside the launch's beforeLaunch hook and sets its close to
 * terminate the app and stop the main run loop. Each step method only appends a Step to a queue.
 * play() runs the loop with a repeating 0.02 s timer that calls tick(), which checks the front
 * step's ready test, runs its action once the test holds, and fails the run when a step waits past
 * its seconds. Clicks and keys arrive as SDL events pushed into SDL's queue.
 */
#include "window_app.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>

#include "Platform/base/run_loop.h"
#include "Platform/media/audio_player.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"

namespace testing_support {

using ::testing::AssertionFailure;
using ::testing::AssertionSuccess;

namespace {

// A point of the view that a click reaches (its centre, else the first uncovered point of a
// grid over it), in window points; nullopt when none does.
std::optional<platform::Point> Reachable(platform::Window& window,
                                         const std::shared_ptr<platform::View>& v) {
  // A view outside any window cannot be clicked, so the click step keeps waiting.
  if (!v || !v->window()) return std::nullopt;
  const platform::Rect b = v->bounds();
  // Tries 25 points in the view's own bounds, centre first, and converts each to window points
  // (the nullptr target).
  for (double fy : {0.5, 0.2, 0.8, 0.35, 0.65})
    for (double fx : {0.5, 0.2, 0.8, 0.35, 0.65}) {
      const platform::Point p =
          v->convertPoint({b.x() + b.width() * fx, b.y() + b.height() * fy}, nullptr);
      // Skips points off the window, such as those of a view partly scrolled out.
      if (!window.bounds().contains(p)) continue;
      auto hit = window.hitTest(p);
      // A hit on a subview counts as a hit on the view; any other view on top covers the point.
      if (hit && (hit == v || hit->isDescendantOf(v.get()))) return p;
    }
  return std::nullopt;
}

}  // namespace

WindowApp::WindowApp(JourneyWorld& world, const std::string& home, const JourneyLaunch& launch)
    : world_(world) {
  // Set before any window opens so that SDL needs no display or sound device; the 1 overwrites
  // values already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  JourneyLaunch l = launch;
  // Calls the caller's own hook first, then opens the window, so the window exists before the app
  // launches.
  l.beforeLaunch = [this, before = launch.beforeLaunch] {
    if (before) before();
    platform::DesktopWindowOptions options;
    // A scale of 1 keeps window points and SDL pixel coordinates equal in clickAt.
    options.scale = 1;
    window_ = platform::DesktopWindow::open(options, &error_);
    // On failure error_ holds the reason, which launched() reports; no close handler is set.
    if (!window_) return;
    // As the binary: closing the window ends the application, then the loop.
    window_->setCloseHandler([this] {
      // Tells play() that the loop ended through the window's close and not through the watchdog.
      closed_ = true;
      if (app_) app_->terminate();
      platform::RunLoop::main().stop();
    });
  };
  app_ = std::make_unique<JourneyApp>(world, home, l);
  // The frame count when a question appears: it is seen once a frame was drawn after.
  platform::AlertView::setShowObserver([this](platform::AlertView&) {
    if (window_) alertFrames_ = window_->framesDrawn();
  });
}

WindowApp::~WindowApp() {
  // Cleared before anything is torn down, so no alert can reach this object while it is destroyed;
  // the app goes before its window.
  platform::AlertView::setShowObserver(nullptr);
  app_.reset();
  window_.reset();
  platform::DesktopWindow::shutDown();
}

Outcome WindowApp::launched() const {
  // Without a window the app's own outcome is not consulted.
  if (!window_) return AssertionFailure() << "no window: " << error_;
  return app_->launched();
}

void WindowApp::waitFor(const std::string& what, std::function<bool()> ready, double seconds) {
  // No action: the step ends as soon as ready holds.
  steps_.push_back({what, std::move(ready), nullptr, seconds});
}

void WindowApp::click(const std::string& query, double seconds) {
  auto q = platform::ViewQuery::parse(query);
  // A query that fails to parse yields a finder that always gives null, so the step times out with
  // the query in its message.
  click(
      query, [this, q] { return q ? app_->driver.find(*q) : nullptr; }, seconds);
}

void WindowApp::click(const std::string& what,
                      std::function<std::shared_ptr<platform::View>()> find, double seconds) {
  // Shared by both closures: ready stores the point it found, and the action clicks it after the
  // step is popped.
  auto target = std::make_shared<platform::Point>();
  steps_.push_back({"click " + what,
                    [this, find, target] {
                      // Any visible alert blocks clicks on the views behind it.
                      if (!platform::AlertView::visibleAlerts().empty()) return false;
                      auto w = app_->driver.window();
                      // While screens change the window takes no click: wait for them to settle.
                      if (w && w->isTransitioning()) return false;
                      // find() runs again on every tick, so a view replaced between ticks is still
                      // found.
                      auto p = w ? Reachable(*w, find()) : std::nullopt;
                      if (p) *target = *p;
                      return bool(p);
                    },
                    [this, target] { clickAt(*target); }, seconds});
}

void WindowApp::answer(const std::string& title, double seconds) {
  auto target = std::make_shared<platform::Point>();
  steps_.push_back({"answer " + title,
                    [this, title, target] {
                      // The question must be seen first, and the screens behind it settled.
                      if (!questionDrawn() || app_->driver.window()->isTransitioning())
                        return false;
                      auto alerts = platform::AlertView::visibleAlerts();
                      // back() is the newest alert; questionDrawn() has already shown that the
                      // list is not empty.
                      const auto& alert = *alerts.back();
                      const auto& titles = alert.buttonTitles();
                      auto it = std::find(titles.begin(), titles.end(), title);
                      if (it == titles.end()) return false;
                      // With duplicate titles, the first button with that title is used.
                      const int index = int(it - titles.begin());
                      const platform::Rect screen = app_->driver.window()->bounds();
                      double sx = 0, sy = 0;
                      int n = 0;
                      // Samples every 2 points and averages the samples inside the button; a
                      // button spanning x 100–140 and y 300–320 gives a centre near (120, 310).
                      for (double y = 0; y < screen.height(); y += 2)
                        for (double x = 0; x < screen.width(); x += 2)
                          if (platform::Renderer::alertButtonAt(alert, screen, {x, y}) == index) {
                            sx += x;
                            sy += y;
                            ++n;
                          }
                      // No sample fell on the button yet, so the step keeps waiting.
                      if (!n) return false;
                      *target = {sx / n, sy / n};
                      return true;
                    },
                    [this, target] { clickAt(*target); }, seconds});
}

void WindowApp::type(const std::string& text) {
  steps_.push_back({"type " + text, [] { return true; },
                    [this, text] {
                      SDL_Event e{};
                      e.type = SDL_TEXTINPUT;
                      e.text.windowID = window_->windowID();
                      // snprintf cuts text longer than SDL's fixed buffer and always ends it with
                      // a terminator.
                      std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
                      e.common.timestamp = SDL_GetTicks();
                      SDL_PushEvent(&e);
                    },
                    1});
}

void WindowApp::key(SDL_Keycode keycode, Uint16 modifiers) {
  steps_.push_back({std::string("press ") + SDL_GetKeyName(keycode), [] { return true; },
                    [this, keycode, modifiers] {
                      // Down and up are both queued before the loop handles either.
                      for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
                        SDL_Event e{};
                        e.type = type;
                        e.key.windowID = window_->windowID();
                        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                        e.key.keysym.sym = keycode;
                        e.key.keysym.mod = modifiers;
                        e.common.timestamp = SDL_GetTicks();
                        SDL_PushEvent(&e);
                      }
                    },
                    1});
}

bool WindowApp::questionDrawn() const {
  // alertFrames_ >= 0 means a question was recorded with a window open; for one shown at frame 40,
  // this holds from frame 41.
  return !platform::AlertView::visibleAlerts().empty() && alertFrames_ >= 0 &&
         window_->framesDrawn() > alertFrames_;
}

void WindowApp::then(std::function<void()> fn) {
  steps_.push_back({"a check", [] { return true; }, std::move(fn), 1});
}

void WindowApp::pause(double seconds) {
  // -1 means unset; the deadline is fixed on the first check, when the step reaches the front, not
  // when it is queued.
  auto until = std::make_shared<double>(-1);
  // The timeout is the pause plus 5 s, so the pause itself cannot time out.
  steps_.push_back({"a pause",
                    [until, seconds] {
                      const double now = platform::RunLoop::main().clock().monotonic();
                      if (*until < 0) *until = now + seconds;
                      return now >= *until;
                    },
                    nullptr, seconds + 5});
}

void WindowApp::closeWindow() {
  steps_.push_back({"close the window", [] { return true; },
                    [this] {
                      // What the desktop sends for a click on the close button.
                      SDL_Event e{};
                      // The same event that tick() pushes when a step times out.
                      e.type = SDL_WINDOWEVENT;
                      e.window.event = SDL_WINDOWEVENT_CLOSE;
                      e.window.windowID = window_->windowID();
                      SDL_PushEvent(&e);
                    },
                    1});
}

void WindowApp::clickAt(const platform::Point& p) {
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_->windowID();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // Window points are converted to pixels, truncated toward zero.
    e.button.x = int(p.x * window_->scale());
    e.button.y = int(p.y * window_->scale());
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
}

void WindowApp::tick() {
  // After a failure nothing more runs until the close ends the loop.
  if (steps_.empty() || !failure_.empty()) return;
  const double now = platform::RunLoop::main().clock().monotonic();
  // A step's time limit counts from the first tick it spends at the front.
  if (stepStart_ < 0) stepStart_ = now;
  Step& step = steps_.front();
  if (step.ready()) {
    // act is moved out before pop_front destroys the Step, so it can queue new steps; at most one
    // step completes per tick.
    auto act = std::move(step.act);
    steps_.pop_front();
    stepStart_ = -1;
    if (act) act();
    return;
  }
  // A 20 s step that began at 3.0 fails on the first tick after 23.0.
  if (now - stepStart_ > step.seconds) {
    failure_ = "waited " + std::to_string(int(step.seconds)) + " s to " + step.what + "\n" +
               app_->driver.describeTree();
    // The run ends as a person would end it: the window closes.
    steps_.clear();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = window_->windowID();
    SDL_PushEvent(&e);
  }
}

Outcome WindowApp::play(double limit) {
  auto ticker = platform::Timer::schedule(0.02, true, [this] { tick(); });
  // Stops the loop directly, without the close, so closed_ stays false.
  auto watchdog = platform::Timer::schedule(limit, false, [this] {
    if (failure_.empty()) failure_ = "the run did not end in time";
    platform::RunLoop::main().stop();
  });
  platform::RunLoop::main().run();
  // Both timers are invalidated so that neither fires during a later run of the loop.
  ticker->invalidate();
  watchdog->invalidate();
  // failure_ takes priority over the close and leftover-step checks, so a timed-out step reports
  // its own message.
  if (!failure_.empty()) return AssertionFailure() << failure_;
  if (!closed_) return AssertionFailure() << "the loop ended without the window's close";
  if (!steps_.empty()) return AssertionFailure() << "the run ended before: " << steps_.front().what;
  return AssertionSuccess();
}

}  // namespace testing_support
