// Motion on the run loop's clock: animations show the values between over their duration while
// code reads the new ones, flicked scroll views glide, and every visible change moves the redraw
// counter.
#include <gtest/gtest.h>

#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// The animation runs for 1 s after a 0.5 s delay with a linear curve. Model values change at once,
// while presentation() gives what the screen shows at the clock's current time.
TEST(Animation, ScreenShowsTheValuesBetweenAndCompletionComesAtTheEnd) {
  testing_support::ManualLoop loop;
  auto parent = std::make_shared<View>(Rect{0, 0, 320, 568});
  auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
  parent->addSubview(v);
  int completions = 0;
  View::animate(
      1.0, 0.5, AnimationOptionCurveLinear,
      [&] {
        v->setFrame({100, 200, 50, 50});
        v->setAlpha(0.2);
        v->setBackgroundColor(Color::white());
      },
      [&](bool finished) {
        EXPECT_TRUE(finished);
        ++completions;
      });
  // Code reads the new values at once.
  EXPECT_EQ(v->frame(), Rect(100, 200, 50, 50));
  EXPECT_DOUBLE_EQ(v->alpha(), 0.2);
  EXPECT_TRUE(View::animationsRunning());
  // During the delay the screen shows where it began.
  loop.runFor(0.25);
  // At 0.25 s the delay is still running, so the centre stays that of {0,0,100,100}, which is
  // (50,50).
  EXPECT_EQ(v->presentation().center, Point(50, 50));
  // Half way (linear): half way there.
  loop.runFor(0.75);
  auto p = v->presentation();
  EXPECT_NEAR(p.center.x, (50 + 125) / 2.0, 1e-6);
  EXPECT_NEAR(p.center.y, (50 + 225) / 2.0, 1e-6);
  EXPECT_NEAR(p.size.width, 75, 1e-6);
  EXPECT_NEAR(p.alpha, 0.6, 1e-6);
  ASSERT_TRUE(p.backgroundColor);
  EXPECT_NEAR(p.backgroundColor->a, 0.5, 1e-6) << "from clear, the colour fades in";
  EXPECT_EQ(completions, 0);
  // At 1.6 s the animation, which ends at 1.5 s, is over, so the completion has run once.
  loop.runFor(0.6);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(v->presentation().center, Point(125, 225));
  EXPECT_FALSE(View::animationsRunning());

  // No duration: nothing moves on screen, the completion runs at once.
  View::animate(
      0, [&] { v->setAlpha(1); }, [&](bool) { ++completions; });
  EXPECT_EQ(completions, 2);
  EXPECT_FALSE(v->isAnimating());

  // A new animation starts from what the screen shows.
  View::animate(1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(0); });
  // Halfway through fading alpha 1 to 0, the screen shows 0.5.
  loop.runFor(0.5);
  // The new fade to 1 starts from the 0.5 on screen, not from the model's 0.
  View::animate(1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(1); });
  EXPECT_NEAR(v->presentation().alpha, 0.5, 1e-6);
  // Removing animations snaps the presentation to the model value 1.
  v->removeAllAnimations();
  EXPECT_DOUBLE_EQ(v->presentation().alpha, 1);
}

TEST(Animation, EveryVisibleChangeMovesTheRedrawCounter) {
  testing_support::ManualLoop loop;
  auto parent = std::make_shared<View>(Rect{0, 0, 320, 568});
  auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
  // Run in order on one view. Adding it to the parent comes first so the later changes touch a
  // view in a hierarchy, and removal comes last.
  std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"subview", [&] { parent->addSubview(v); }},
      {"frame",
       [&] {
         v->setFrame({1, 2, 3, 4});
       }},
      {"alpha", [&] { v->setAlpha(0.5); }},
      {"hidden", [&] { v->setHidden(true); }},
      {"colour", [&] { v->setBackgroundColor(Color::white()); }},
      {"display", [&] { v->setNeedsDisplay(); }},
      {"layout", [&] { v->setNeedsLayout(); }},
      {"removal", [&] { v->removeFromSuperview(); }},
  };
  for (auto& [name, change] : changes) {
    auto before = View::displayGeneration();
    change();
    // Each change on its own must move the generation, so a redraw check that compares generations
    // sees it.
    EXPECT_NE(View::displayGeneration(), before) << name;
  }
}

// Records whether a drag ended with momentum and how many glides came to rest.
class Ends : public ScrollViewDelegate {
 public:
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    willDecelerate = decelerate;
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { ++ended; }
  bool willDecelerate = false;
  int ended = 0;
};

TEST(ScrollMomentum, AFlickGlidesOnAndStopsInRangeWhileAPlacedDragDoesNot) {
  testing_support::ManualLoop loop;
  Application::resetShared();
  auto window = std::make_shared<Window>();
  auto list = std::make_shared<ScrollView>(Rect{0, 0, 320, 568});
  list->setContentSize({320, 3000});
  list->addSubview(std::make_shared<View>(Rect{0, 0, 320, 3000}));
  window->addSubview(list);
  auto ends = std::make_shared<Ends>();
  list->setDelegate(ends);

  // A flick: 100 points up in 50 ms.
  window->sendTouch(TouchPhase::Began, {160, 400});
  // Ten 10-point moves 5 ms apart give 100 points in 50 ms, about 2000 points per second, fast
  // enough to glide.
  for (int i = 1; i <= 10; ++i) {
    loop.clock->advance(0.005);
    window->sendTouch(TouchPhase::Moved, {160, 400 - 10.0 * i});
  }
  window->sendTouch(TouchPhase::Ended, {160, 300});
  EXPECT_TRUE(ends->willDecelerate);
  // At release the offset equals the finger's travel, with no glide yet.
  EXPECT_NEAR(list->contentOffset().y, 100, 0.5);
  loop.runFor(0.2);
  double gliding = list->contentOffset().y;
  EXPECT_GT(gliding, 150);
  // Five seconds is enough for the glide to end: one deceleration-end call, an offset within
  // range, and no deceleration left running.
  loop.runFor(5);
  EXPECT_EQ(ends->ended, 1);
  EXPECT_GT(list->contentOffset().y, gliding);
  EXPECT_LE(list->contentOffset().y, list->maximumContentOffset().y);
  EXPECT_FALSE(list->isDecelerating());

  // A script's drag (all moves at once) rests where it is released.
  double at = list->contentOffset().y;
  window->sendTouch(TouchPhase::Began, {160, 300});
  // With no clock advance between moves the drag has no speed, so no glide follows.
  for (int i = 1; i <= 10; ++i) window->sendTouch(TouchPhase::Moved, {160, 300 + 5.0 * i});
  window->sendTouch(TouchPhase::Ended, {160, 350});
  EXPECT_FALSE(ends->willDecelerate);
  loop.runFor(1);
  // The finger moved down 50 points, so the offset drops by 50 and stays there after a second.
  EXPECT_NEAR(list->contentOffset().y, at - 50, 0.5);
  // Resets the shared application so its state does not carry into other tests.
  Application::resetShared();
}

TEST(StatusBar, ANavigationControllerAnswersForItsStack) {
  testing_support::ManualLoop loop;
  Application::resetShared();
  class Light : public NavigationController {
   public:
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
  };
  class Dark : public ViewController {
   public:
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::Default; }
  };
  auto nav = std::make_shared<Light>();
  nav->setViewControllers({std::make_shared<Dark>()}, false);
  auto window = std::make_shared<Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // The navigation controller answers for its stack, so its LightContent wins over the child's
  // Default.
  EXPECT_EQ(window->statusBarController(), nav);
  EXPECT_EQ(window->statusBarStyle(), StatusBarStyle::LightContent);
  Application::resetShared();
}

}  // namespace
