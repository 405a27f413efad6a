// Touches while screens change: an animated push, pop, presentation or dismissal takes no touch
// until it has run its time on the loop's clock, so a quick second tap neither repeats the action
// nor lands on the incoming screen; and while the main thread waits for blocking work, which takes
// no touch either.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/base/loop_wait.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/button.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// A screen with one button at the same place on every screen, so that a tap that reaches the
// incoming screen hits its button.
class ButtonScreen : public ViewController {
 public:
  explicit ButtonScreen(std::function<void()> onTap = nullptr,
                        unsigned events = ControlEventTouchUpInside)
      : onTap_(std::move(onTap)), events_(events) {}
  void viewDidLoad() override {
    button = Button::withType(Button::Type::System);
    button->setFrame({20, 100, 200, 44});
    button->addTarget(
        this, "tap",
        [this](Control&) {
          taps++;
          if (onTap_) onTap_();
        },
        events_);
    view()->addSubview(button);
    scroll = std::make_shared<ScrollView>(Rect{0, 300, 320, 100});
    scroll->setContentSize({320, 1000});
    view()->addSubview(scroll);
  }
  // The button's middle, in window coordinates (the screens sit below the navigation bar).
  Point buttonPoint() { return button->convertPoint(button->bounds().center(), nullptr); }
  std::shared_ptr<Button> button;
  std::shared_ptr<ScrollView> scroll;
  int taps = 0;

 private:
  std::function<void()> onTap_;
  unsigned events_;
};

class Transitions : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::resetShared();
    AlertView::resetRegistry();
    NavigationBar::resetAppearance();
  }
  // The root screen's button pushes `next`, animated.
  void showNavigation(unsigned events = ControlEventTouchUpInside) {
    next = std::make_shared<ButtonScreen>();
    root = std::make_shared<ButtonScreen>([this] { nav->pushViewController(next, true); }, events);
    nav = NavigationController::withRoot(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
  }
  void tap(const Point& p) {
    window->sendTouch(TouchPhase::Began, p);
    window->sendTouch(TouchPhase::Ended, p);
  }
  Point backPoint() {
    auto bar = nav->navigationBar();
    bar->layoutIfNeeded();
    for (auto& v : bar->subviews())
      if (v->accessibilityIdentifier() == "back")
        return v->convertPoint(v->bounds().center(), nullptr);
    ADD_FAILURE() << "no back button";
    return {};
  }
  testing_support::ManualLoop loop;
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<ButtonScreen> root, next;
};

TEST_F(Transitions, ADoubleTapOnAButtonThatPushesPushesOneScreenAndMissesTheIncomingOne) {
  showNavigation();
  const Point p = root->buttonPoint();
  tap(p);
  ASSERT_EQ(nav->topViewController(), next);
  EXPECT_TRUE(window->isTransitioning());

  // The second tap of a double tap, and the wheel, land while the screen slides in.
  loop.runFor(0.1);
  EXPECT_EQ(window->sendTouch(TouchPhase::Began, p), nullptr);
  window->sendTouch(TouchPhase::Ended, p);
  EXPECT_EQ(window->sendScroll(next->scroll->convertPoint({10, 10}, nullptr), {0, 30}), nullptr);
  EXPECT_EQ(root->taps, 1);
  EXPECT_EQ(next->taps, 0);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_FALSE(next->button->isHighlighted());

  // Once it has run its time, the new screen takes touches.
  loop.runFor(Window::kNavigationTransitionDuration);
  EXPECT_FALSE(window->isTransitioning());
  tap(next->buttonPoint());
  EXPECT_EQ(next->taps, 1);
  EXPECT_NE(window->sendScroll(next->scroll->convertPoint({10, 10}, nullptr), {0, 30}), nullptr);
}

TEST_F(Transitions, ADoubleTapOnBackPopsOneScreen) {
  showNavigation();
  nav->pushViewController(next, false);
  auto third = std::make_shared<ButtonScreen>();
  nav->pushViewController(third, false);
  EXPECT_FALSE(window->isTransitioning());  // screens changed without animation take touches

  const Point back = backPoint();
  tap(back);
  EXPECT_EQ(nav->topViewController(), next);
  loop.runFor(0.1);
  tap(back);
  EXPECT_EQ(nav->topViewController(), next);
  EXPECT_EQ(nav->viewControllers().size(), 2u);

  loop.runFor(Window::kNavigationTransitionDuration);
  tap(back);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(Transitions, PresentingAndDismissingTakeNoTouchesOnlyWhenAnimated) {
  const struct {
    const char* name;
    bool animated;
    bool blocks;
  } cases[] = {{"animated", true, true}, {"not animated", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = std::make_shared<Window>();
    auto base = std::make_shared<ButtonScreen>();
    window->setRootViewController(base);
    window->makeKeyAndVisible();
    auto modal = std::make_shared<ButtonScreen>();
    // A tap at once, then one once the transition is over.
    auto tapDuringAndAfter = [&](ButtonScreen& screen) {
      tap(screen.buttonPoint());
      EXPECT_EQ(screen.taps, c.blocks ? 0 : 1);
      loop.runFor(Window::kModalTransitionDuration);
      tap(screen.buttonPoint());
      EXPECT_EQ(screen.taps, c.blocks ? 1 : 2);
    };

    base->presentViewController(modal, c.animated);
    ASSERT_EQ(window->topViewController(), modal);
    tapDuringAndAfter(*modal);

    modal->dismissViewController(c.animated);
    ASSERT_EQ(window->topViewController(), base);
    tapDuringAndAfter(*base);
  }
}

TEST_F(Transitions, ATouchUnderWayWhenTheScreenChangesEndsCancelled) {
  // A transition started from elsewhere (a timer, a response) while the finger is down; and one
  // started by the touch's own touch-down action.
  const struct {
    const char* name;
    unsigned events;
    bool pushByCode;
  } cases[] = {{"pushed while held", ControlEventTouchUpInside, true},
               {"pushed on touch-down", ControlEventTouchDown, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = std::make_shared<Window>();
    showNavigation(c.events);
    int cancels = 0, ups = 0;
    root->button->addTarget(
        &cancels, "cancel", [&](Control&) { cancels++; }, ControlEventTouchCancel);
    root->button->addTarget(
        &ups, "up", [&](Control&) { ups++; }, ControlEventTouchUpInside);

    const Point p = root->buttonPoint();
    window->sendTouch(TouchPhase::Began, p);
    if (c.pushByCode) {
      EXPECT_TRUE(root->button->isHighlighted());
      nav->pushViewController(next, true);
    }
    ASSERT_EQ(nav->topViewController(), next);
    // Cancelled at once: nothing stays highlighted or tracking on the screen that left.
    EXPECT_FALSE(root->button->isHighlighted());
    EXPECT_FALSE(root->button->isTracking());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(window->touchedView(), nullptr);

    // The finger lifts during the slide, then again after it: no action, on either screen.
    window->sendTouch(TouchPhase::Moved, p);
    window->sendTouch(TouchPhase::Ended, p);
    loop.runFor(Window::kNavigationTransitionDuration);
    window->sendTouch(TouchPhase::Ended, p);
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(next->taps, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(next->button->isHighlighted());
  }
}

TEST_F(Transitions, AWindowHeldBusyTakesNoTouchesNorWheelUntilTheLastHoldGoes) {
  // A synchronous call waited for on the main loop holds the key window busy: a touch under way
  // ends cancelled, new touches and the wheel go nowhere, and holds nest.
  showNavigation();
  int cancels = 0;
  root->button->addTarget(
      &cancels, "cancel", [&](Control&) { cancels++; }, ControlEventTouchCancel);
  const Point p = root->buttonPoint();
  const Point inScroll = root->scroll->convertPoint({10, 10}, nullptr);
  window->sendTouch(TouchPhase::Began, p);
  auto wait = HoldMainForWait();
  EXPECT_TRUE(window->isBusy());
  EXPECT_FALSE(root->button->isHighlighted());
  EXPECT_EQ(cancels, 1);
  window->sendTouch(TouchPhase::Ended, p);
  auto inner = window->holdBusy();
  wait.reset();
  tap(p);
  EXPECT_EQ(window->sendScroll(inScroll, {0, 30}), nullptr);
  EXPECT_EQ(root->taps, 0);
  EXPECT_EQ(nav->topViewController(), root);

  inner.reset();
  EXPECT_FALSE(window->isBusy());
  EXPECT_NE(window->sendScroll(inScroll, {0, 30}), nullptr);
  tap(p);
  EXPECT_EQ(root->taps, 1);
}

TEST_F(Transitions, BlockingWorkWaitedForOnTheMainLoopHoldsTheWindowBusy) {
  // The record screen's saving and encoding stand for a blocked main thread as a synchronous
  // request does: the loop turns (timers fire) but the screen takes no tap until the work ends.
  showNavigation();
  std::atomic<bool> release{false};
  bool busyDuring = false;
  auto check = Timer::schedule(0.01, false, [&] {
    busyDuring = window->isBusy();
    tap(root->buttonPoint());
    release = true;
  });
  WaitTurningMainLoop([&release] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(root->taps, 0);
  EXPECT_FALSE(window->isBusy());
  tap(root->buttonPoint());
  EXPECT_EQ(root->taps, 1);
}

}  // namespace
