#pragma once
// The application in its desktop window, run by the window's own event loop as the binary runs
// it: SDL's offscreen video (no display needed), the window opened before the launch so that
// frames are drawn from the first turn on, the close handler ending the application. A person's
// input arrives as SDL events pushed into SDL's queue by a list of steps; each step waits (on the
// loop's timers, so also inside a question's modal wait) until what it needs is on screen.
//
//   WindowApp w(world, world.homeA);
//   w.click("id:home.post");
//   w.answer("YES");
//   w.closeWindow();
//   EXPECT_TRUE(w.play());  // the loop ends through the window's close, every step done
#include <SDL.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "Platform/desktop/desktop_window.h"
#include "support/journeys.h"

namespace testing_support {

class WindowApp {
 public:
  WindowApp(JourneyWorld& world, const std::string& home, const JourneyLaunch& launch = {});
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  JourneyApp& app() { return *app_; }
  platform::DesktopWindow& window() { return *window_; }
  Outcome launched() const;

  // ---- steps, run in order by play()
  // Waits until `ready` holds.
  void waitFor(const std::string& what, std::function<bool()> ready, double seconds = 20);
  // Waits until the view the query finds is shown and reachable (and no change of screens runs),
  // then clicks it.
  void click(const std::string& query, double seconds = 20);
  // Waits until the view `find` gives is reachable (and no change of screens runs), then clicks
  // it.
  void click(const std::string& what, std::function<std::shared_ptr<platform::View>()> find,
             double seconds = 20);
  // Waits until a question with the button `title` is up and has been drawn, then clicks it.
  void answer(const std::string& title, double seconds = 20);
  // Types `text` on the desktop's keyboard (what the window gets from the input method).
  void type(const std::string& text);
  // Presses a key of the desktop's keyboard, with its modifiers.
  void key(SDL_Keycode keycode, Uint16 modifiers = KMOD_NONE);
  // True while a question is up and a frame was drawn since it appeared.
  bool questionDrawn() const;
  // Runs `fn` (checks, records of what was seen).
  void then(std::function<void()> fn);
  // Waits `seconds` (a person's pause).
  void pause(double seconds);
  // Asks the window to close, as the desktop does when its close button is clicked.
  void closeWindow();

  // Runs the window's loop until the window's close ends it. Fails when a step waited too long,
  // or the loop ended before every step ran.
  Outcome play(double limit = 90);

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
    double seconds;
  };
  void clickAt(const platform::Point& p);
  void tick();

  JourneyWorld& world_;
  std::unique_ptr<platform::DesktopWindow> window_;
  std::unique_ptr<JourneyApp> app_;
  std::string error_;
  std::deque<Step> steps_;
  double stepStart_ = -1;
  std::string failure_;
  bool closed_ = false;
  int alertFrames_ = -1;
};

}  // namespace testing_support
