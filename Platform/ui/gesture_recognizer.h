#pragma once
// Gesture recognizers attached to views: tap, long press, pan and pinch. They see the touches of
// their view (and its subviews) before the view does; once one recognizes, the view's touch is
// cancelled when cancelsTouchesInView is on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/graphics/geometry.h"
#include "Platform/ui/event.h"
#include "Platform/ui/target_action.h"

namespace platform {

class GestureRecognizer;
class Timer;
class View;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& g) { return true; }
  virtual bool shouldReceiveTouch(GestureRecognizer& g, const Touch& t) { return true; }
  virtual bool shouldRecognizeSimultaneously(GestureRecognizer& g, GestureRecognizer& other) {
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  virtual ~GestureRecognizer() = default;

  // Adds a target-action; the same target and action is never added twice.
  void addTarget(const void* target, std::string action, Action fn);
  void removeTarget(const void* target, const std::string& action);
  std::shared_ptr<View> view() const { return view_.lock(); }
  State state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  // Where the gesture is, in `v`'s coordinates (window coordinates when null).
  Point locationInView(const View* v) const;
  std::size_t actionCount() const { return targets_.entries().size(); }
  // An owner's mark, so that the owner can find the recognizers it installed.
  const void* ownerTag() const { return ownerTag_; }
  void setOwnerTag(const void* tag) { ownerTag_ = tag; }

  // Touches of the view (window-delivered). Subclasses move the state.
  virtual void touchesBegan(const Touches& t) {}
  virtual void touchesMoved(const Touches& t) {}
  virtual void touchesEnded(const Touches& t) {}
  virtual void touchesCancelled(const Touches& t);
  // Back to Possible after an ended, cancelled or failed gesture (the window calls it).
  virtual void reset();

 protected:
  // Moves to `s`; Began, Changed and Ended (recognized) send the actions.
  void setState(State s);
  Point location_;  // window coordinates

 private:
  friend class View;
  void attach(std::weak_ptr<View> v) { view_ = std::move(v); }
  std::weak_ptr<View> view_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  TargetActionList<GestureRecognizer> targets_;
  State state_ = State::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  const void* ownerTag_ = nullptr;
};

// Recognizes a tap (touch down and up within 10 points) of numberOfTapsRequired taps.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  int numberOfTapsRequired = 1;
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;

 private:
  Point start_;
};

// Begins after minimumPressDuration seconds of a still touch; ends when the touch lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void reset() override;

 private:
  Point start_;
  std::shared_ptr<Timer> timer_;
};

// Begins once the touch has moved 10 points; reports the translation from the start.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  Point translationInView(const View* v) const;
  void setTranslation(const Point& t, const View* v);
  // Points per second over the last tenth of a second of movement (zero when the touch stood
  // still, or when its moves all came within a hundredth of a second, as a script places them).
  Point velocityInView(const View* v) const;
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;

 private:
  void addSample(const Touch& t);
  Point start_;
  struct Sample {
    double time;
    Point location;
  };
  std::vector<Sample> samples_;
};

// Two fingers moving apart or together. On the desktop a pinch comes from Ctrl + the mouse
// wheel around the pointer (Window::sendPinch): the recognizer begins with the first step,
// changes with each further one, and ends when the wheel rests.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  // The distance between the fingers relative to where the pinch began (1 at its start);
  // an action may set it back to 1 to get relative steps.
  double scale() const { return scale_; }
  void setScale(double s) { scale_ = s; }
  // Scale per second.
  double velocity() const { return velocity_; }
  // One step of a pinch at `location` (window coordinates): Began starts it at scale 1, Moved
  // multiplies the scale by `factor`, Ended and Cancelled end it.
  void pinch(TouchPhase phase, const Point& location, double factor);
  void reset() override;

 private:
  double scale_ = 1;
  double velocity_ = 0;
  double lastTime_ = 0;
};


}  // namespace platform
