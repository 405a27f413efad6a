#include "Platform/ui/window.h"

#include <algorithm>

#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"
#include "Platform/ui/application.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/scroll_view.h"

namespace platform {

Window::Window() : View(Screen::bounds()) {}
Window::Window(const Rect& frame) : View(frame) {}
Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  if (vc == root_) return;
  auto old = root_;
  auto keepThis = std::static_pointer_cast<Window>(shared_from_this());
  std::shared_ptr<ViewController> oldTop = old ? old->topPresentedViewController() : nullptr;
  if (visible_ && oldTop) oldTop->beginAppearanceTransition(false, false);
  root_ = vc;
  if (vc && visible_) vc->beginAppearanceTransition(true, false);
  // Out with the old root's views (its presented chain included).
  for (auto p = old; p; p = p->presentedViewController())
    if (p->isViewLoaded() && p->view_->superview().get() == this) p->view_->removeFromSuperview();
  if (vc) {
    auto v = vc->view();
    v->setFrame(bounds());
    addSubview(v);
  }
  if (visible_ && oldTop) oldTop->endAppearanceTransition();
  if (vc && visible_) vc->endAppearanceTransition();
  statusBarAppearanceChanged();
}

void Window::makeKeyAndVisible() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  Application::shared()->setKeyWindow(self);
  // A synchronous call waited for on the main loop holds the key window busy.
  SetMainWaitHold([] {
    auto key = Application::shared()->keyWindow();
    return key ? key->holdBusy() : nullptr;
  });
  setHidden(false);
  if (visible_) return;
  visible_ = true;
  if (root_) {
    root_->beginAppearanceTransition(true, false);
    auto v = root_->view();
    if (v->superview().get() != this) {
      v->setFrame(bounds());
      addSubview(v);
    }
    root_->endAppearanceTransition();
  }
}

bool Window::isKeyWindow() const { return Application::shared()->keyWindow().get() == this; }

std::shared_ptr<ViewController> Window::topViewController() const {
  return root_ ? root_->topPresentedViewController() : nullptr;
}

std::shared_ptr<ViewController> Window::statusBarController() const {
  // A navigation controller answers for its stack itself (its bar sets the look); it may still
  // ask its top screen.
  return topViewController();
}

StatusBarStyle Window::statusBarStyle() const {
  auto vc = statusBarController();
  return vc ? vc->preferredStatusBarStyle() : StatusBarStyle::Default;
}

namespace {
double LoopTime() { return RunLoop::main().clock().monotonic(); }
}  // namespace

void Window::beginTransition(double seconds) {
  if (seconds <= 0) return;
  const double end = LoopTime() + seconds;
  if (end > transitionEnd_) {
    transitionEnd_ = end;
    // The loop turns when it ends, so that whoever waits for the screen to settle sees it.
    Timer::schedule(seconds, false, [] {});
  }
  cancelInputUnderWay();
}

bool Window::isTransitioning() const { return LoopTime() < transitionEnd_; }

std::shared_ptr<void> Window::holdBusy() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  ++busyHolds_;
  cancelInputUnderWay();
  std::weak_ptr<Window> weak = self;
  return std::shared_ptr<void>(nullptr, [weak](void*) {
    if (auto w = weak.lock()) --w->busyHolds_;
  });
}

double Window::transitionTimeLeft() const { return std::max(0.0, transitionEnd_ - LoopTime()); }

void Window::cancelInputUnderWay() {
  // A touch being delivered right now (the tap whose action changed the screen or made the call)
  // finishes its phase first; sendTouch cancels the rest of it.
  if (!dispatchingTouch_) cancelTouch();
  if (pinch_.lock()) sendPinch(TouchPhase::Cancelled, lastTouch_);
}

void Window::cancelTouch() {
  if (touchView_.lock()) {
    dispatchTouch(TouchPhase::Cancelled, lastTouch_, 1);
    return;
  }
  // The touched view is gone: its recognizers are only reset.
  for (auto& wg : touchRecognizers_)
    if (auto g = wg.lock()) g->reset();
  touchRecognizers_.clear();
  touchView_.reset();
}

std::shared_ptr<View> Window::sendTouch(TouchPhase phase, const Point& location, int tapCount) {
  auto self = shared_from_this();
  if (refusesInput()) {
    // Screens are changing or the main thread waits: nothing takes the touch, and one under way
    // ends cancelled (once the phase being delivered, which made the wait, has finished).
    lastTouch_ = location;
    if (!dispatchingTouch_) cancelTouch();
    return nullptr;
  }
  return dispatchTouch(phase, location, tapCount);
}

std::shared_ptr<View> Window::dispatchTouch(TouchPhase phase, const Point& location,
                                            int tapCount) {
  auto self = shared_from_this();
  Touch t;
  t.phase = phase;
  t.previousLocation = phase == TouchPhase::Began ? location : lastTouch_;
  t.location = location;
  t.tapCount = tapCount;
  t.timestamp = platform::Now();
  lastTouch_ = location;

  if (phase == TouchPhase::Began) {
    auto hit = hitTest(location);
    touchView_ = hit;
    touchRecognizers_.clear();
    touchCancelledForView_ = false;
    if (!hit) return nullptr;
    for (auto v = hit; v; v = v->superview())
      for (auto& g : v->gestureRecognizers())
        if (g->isEnabled()) {
          auto d = g->delegate();
          if (d && !d->shouldReceiveTouch(*g, t)) continue;
          touchRecognizers_.push_back(g);
        }
  }
  auto view = touchView_.lock();
  if (!view) return nullptr;
  t.view = view;
  Touches ts{t};
  dispatchingTouch_ = true;
  struct Dispatching {
    bool& flag;
    ~Dispatching() { flag = false; }
  } dispatching{dispatchingTouch_};

  // Recognizers first.
  bool recognized = false;
  for (auto& wg : touchRecognizers_) {
    auto g = wg.lock();
    if (!g) continue;
    using S = GestureRecognizer::State;
    if (g->state() == S::Failed || g->state() == S::Cancelled) continue;
    switch (phase) {
      case TouchPhase::Began:
        g->touchesBegan(ts);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        g->touchesMoved(ts);
        break;
      case TouchPhase::Ended:
        g->touchesEnded(ts);
        break;
      case TouchPhase::Cancelled:
        g->touchesCancelled(ts);
        break;
    }
    auto st = g->state();
    if ((st == S::Began || st == S::Changed || st == S::Ended) && g->cancelsTouchesInView())
      recognized = true;
  }

  if (!touchCancelledForView_) {
    if (recognized && phase != TouchPhase::Began) {
      touchCancelledForView_ = true;
      Touch c = t;
      c.phase = TouchPhase::Cancelled;
      view->touchesCancelled({c});
    } else {
      switch (phase) {
        case TouchPhase::Began:
          view->touchesBegan(ts);
          break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
          view->touchesMoved(ts);
          break;
        case TouchPhase::Ended:
          view->touchesEnded(ts);
          break;
        case TouchPhase::Cancelled:
          view->touchesCancelled(ts);
          break;
      }
    }
  }

  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    for (auto& wg : touchRecognizers_) {
      auto g = wg.lock();
      if (!g) continue;
      // A recognizer still waiting when the touch ends has failed.
      g->reset();
    }
    touchRecognizers_.clear();
    touchView_.reset();
  } else if (refusesInput()) {
    // This phase of the touch started a transition (an action on touch-down, a long press), or
    // the window is still held busy: the rest of the touch is cancelled.
    dispatchingTouch_ = false;
    cancelTouch();
  }
  return view;
}

std::shared_ptr<ScrollView> Window::sendScroll(const Point& location, const Point& delta) {
  auto keep = shared_from_this();
  if (refusesInput()) return nullptr;
  for (auto v = hitTest(location); v; v = v->superview()) {
    auto sv = std::dynamic_pointer_cast<ScrollView>(v);
    if (!sv || !sv->isScrollEnabled() || !sv->acceptsTouches()) continue;
    Point before = sv->contentOffset();
    sv->scrollByWheel(delta);
    if (!(sv->contentOffset() == before)) return sv;
  }
  return nullptr;
}

std::shared_ptr<View> Window::sendPinch(TouchPhase phase, const Point& location, double factor) {
  auto keep = shared_from_this();
  if (refusesInput() && phase != TouchPhase::Cancelled) {
    if (phase == TouchPhase::Began) pinch_.reset();
    return nullptr;
  }
  if (phase == TouchPhase::Began) {
    pinch_.reset();
    for (auto v = hitTest(location); v && pinch_.expired(); v = v->superview())
      for (auto& g : v->gestureRecognizers())
        if (auto p = std::dynamic_pointer_cast<PinchGestureRecognizer>(g); p && p->isEnabled()) {
          pinch_ = p;
          break;
        }
  }
  auto p = pinch_.lock();
  if (!p) return nullptr;
  p->pinch(phase, location, factor);
  auto view = p->view();
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    p->reset();
    pinch_.reset();
  }
  return view;
}

}  // namespace platform
