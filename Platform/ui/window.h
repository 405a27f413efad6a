#pragma once
// The application's window: a view the size of the screen that shows its root controller's view
// and, above it, the views of the presented chain.
#include <functional>
#include <memory>

#include "Platform/ui/view.h"
#include "Platform/ui/view_controller.h"

namespace platform {

class PinchGestureRecognizer;
class ScrollView;

class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Shows `vc`'s view in place of the old root's (whose presented screens leave the window too).
  // When the window is visible, the old screen disappears and the new one appears.
  void setRootViewController(std::shared_ptr<ViewController> vc);
  // Makes this the application's key window and shows it (the root appears).
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  bool isVisible() const { return visible_; }

  // The root's top-most presented screen (the root itself when nothing is presented).
  std::shared_ptr<ViewController> topViewController() const;
  // The screen whose status bar style counts: the top presented screen (a navigation controller
  // answers for the screens of its stack).
  std::shared_ptr<ViewController> statusBarController() const;
  StatusBarStyle statusBarStyle() const;
  void statusBarAppearanceChanged() { statusBarStyleVersion_++; }
  int statusBarStyleVersion() const { return statusBarStyleVersion_; }

  // Delivers one touch in window coordinates: hit-tests on Began, then sends the touch to the
  // gesture recognizers of the hit view and its ancestors and to the view itself. Returns the view
  // the touch went to (null when nothing takes it).
  std::shared_ptr<View> sendTouch(TouchPhase phase, const Point& location, int tapCount = 1);
  // The view the current touch sequence belongs to.
  std::shared_ptr<View> touchedView() const { return touchView_.lock(); }

  // The mouse wheel at `location` (window coordinates): the nearest scroll view under it (the
  // hit view or an ancestor) that can move along `delta` scrolls by it (positive y shows what
  // lies below). Returns that scroll view, or null when none moved.
  std::shared_ptr<ScrollView> sendScroll(const Point& location, const Point& delta);
  // One step of a two-finger pinch around `location` (Ctrl + wheel on the desktop): Began finds
  // the pinch recognizer of the hit view or its nearest ancestor with one; Moved scales by
  // `factor`; Ended ends it. Returns the view of the recognizer (null when there is none).
  std::shared_ptr<View> sendPinch(TouchPhase phase, const Point& location, double factor = 1);

  // ---- animated changes of screen
  // How long an animated push or pop, and an animated presentation or dismissal, runs.
  static constexpr double kNavigationTransitionDuration = 0.35;
  static constexpr double kModalTransitionDuration = 0.4;
  // An animated change of screens runs for `seconds` of the main loop's clock from now (an
  // overlapping one extends it). While it runs the window takes no touches, wheel or pinch: a
  // touch that begins then goes nowhere, and a touch already under way is cancelled (its view
  // and recognizers see it cancelled), so a quick second tap neither repeats the action nor
  // lands on the incoming screen.
  void beginTransition(double seconds);
  bool isTransitioning() const;
  // Seconds of the running transition left (0 when none runs).
  double transitionTimeLeft() const;

  // ---- busy: the main thread waits for a synchronous call
  // While a returned hold lives (holds nest), the window takes no touches, wheel or pinch, as
  // during a transition, and its host takes no keys: a touch already under way is cancelled.
  // Timers and drawing go on. Release the hold on the main thread.
  std::shared_ptr<void> holdBusy();
  bool isBusy() const { return busyHolds_ > 0; }
  // Whether the window refuses input now: a transition runs or it is held busy.
  bool refusesInput() const { return isBusy() || isTransitioning(); }

 private:
  // Delivers one phase of a touch to its view and recognizers (sendTouch, once the window takes
  // touches).
  std::shared_ptr<View> dispatchTouch(TouchPhase phase, const Point& location, int tapCount);
  // Ends the current touch sequence as cancelled.
  void cancelTouch();
  // Input stops being taken (a transition begins, a hold is made): the touch under way ends
  // cancelled once the phase being delivered (the one that stopped it) has finished, and so
  // does a pinch.
  void cancelInputUnderWay();

  std::shared_ptr<ViewController> root_;
  bool visible_ = false;
  int statusBarStyleVersion_ = 0;
  std::weak_ptr<View> touchView_;
  std::vector<std::weak_ptr<GestureRecognizer>> touchRecognizers_;
  bool touchCancelledForView_ = false;
  Point lastTouch_;
  bool dispatchingTouch_ = false;
  double transitionEnd_ = 0;  // main loop time (monotonic) at which the transition ends
  int busyHolds_ = 0;
  std::weak_ptr<PinchGestureRecognizer> pinch_;
};

}  // namespace platform
