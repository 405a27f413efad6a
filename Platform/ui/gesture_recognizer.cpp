/*
 * Runs the state machines of the tap, long-press, pan and pinch recognizers from the touches the
 * window delivers. Each subclass's touch handlers move the shared state through setState, which
 * asks the delegate before a gesture begins and sends the target actions. The handlers keep
 * location_ in window coordinates for locationInView and the pan translation. reset returns a
 * finished, cancelled or failed recognizer to Possible; the long press also stops its timer there,
 * and the pinch puts its scale back to 1.
 */
#include "Platform/ui/gesture_recognizer.h"

#include <cmath>

#include "Platform/base/run_loop.h"
#include "Platform/ui/view.h"

namespace platform {

namespace {
double Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void GestureRecognizer::addTarget(const void* target, std::string action, Action fn) {
  targets_.add({target, std::move(action)}, std::move(fn));
}

void GestureRecognizer::removeTarget(const void* target, const std::string& action) {
  targets_.remove(target, action);
}

void GestureRecognizer::setEnabled(bool e) {
  enabled_ = e;
  // A gesture under way is cancelled first, so its targets hear Cancelled before the state drops
  // back to Possible.
  if (!e && (state_ == State::Began || state_ == State::Changed)) setState(State::Cancelled);
  if (!e) reset();
}

Point GestureRecognizer::locationInView(const View* v) const {
  return v ? v->convertPointFrom(location_, nullptr) : location_;
}

void GestureRecognizer::touchesCancelled(const Touches& t) {
  if (state_ == State::Began || state_ == State::Changed)
    setState(State::Cancelled);
  else if (state_ == State::Possible)
    setState(State::Failed);
}

void GestureRecognizer::reset() { state_ = State::Possible; }

void GestureRecognizer::setState(State s) {
  // A tap goes straight from Possible to Ended, so the delegate is asked then as well as on Began;
  // a refusal leaves the recognizer Failed and sends no action.
  if (s == State::Began || (s == State::Ended && state_ == State::Possible)) {
    auto d = delegate_.lock();
    if (d && !d->gestureRecognizerShouldBegin(*this)) {
      state_ = State::Failed;
      return;
    }
  }
  state_ = s;
  if (s == State::Began || s == State::Changed || s == State::Ended || s == State::Cancelled) {
    // Holds the recognizer alive while the actions run, since an action may remove it from its
    // view; the recognizer must therefore be owned by a shared_ptr.
    auto keep = shared_from_this();
    targets_.send(*this, ~0u);
  }
}

void TapGestureRecognizer::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  start_ = location_ = t.front().location;
}

void TapGestureRecognizer::touchesMoved(const Touches& t) {
  if (t.empty() || state() != State::Possible) return;
  location_ = t.front().location;
  if (Distance(start_, location_) > 10) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touches& t) {
  if (t.empty() || state() != State::Possible) return;
  location_ = t.front().location;
  if (Distance(start_, location_) > 10 || t.front().tapCount < numberOfTapsRequired) {
    // Too few taps keeps the recognizer Possible for the next tap, even when the finger moved more
    // than 10 points.
    if (t.front().tapCount < numberOfTapsRequired) return;  // wait for the next tap
    setState(State::Failed);
    return;
  }
  setState(State::Ended);
}

void LongPressGestureRecognizer::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  start_ = location_ = t.front().location;
  // The timer holds only a weak pointer, so a pending timer does not keep the recognizer alive,
  // and it fires Began only if nothing failed the press meanwhile.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = Timer::schedule(minimumPressDuration, false, [weak] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (self && self->state() == State::Possible) self->setState(State::Began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const Touches& t) {
  if (t.empty()) return;
  location_ = t.front().location;
  if (state() == State::Possible) {
    if (Distance(start_, location_) > allowableMovement) {
      // Stops the timer so that a press that already failed cannot begin later.
      if (timer_) timer_->invalidate();
      setState(State::Failed);
    }
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& t) {
  // Lifting before the timer fires fails the press; lifting after it fires ends it.
  if (timer_) timer_->invalidate();
  if (!t.empty()) location_ = t.front().location;
  if (state() == State::Began || state() == State::Changed)
    setState(State::Ended);
  else if (state() == State::Possible)
    setState(State::Failed);
}

void LongPressGestureRecognizer::reset() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  GestureRecognizer::reset();
}

Point PanGestureRecognizer::translationInView(const View* v) const {
  return {location_.x - start_.x, location_.y - start_.y};
}

void PanGestureRecognizer::setTranslation(const Point& t, const View* v) {
  // Moves the start point so that the translation now reads `t`: at location (50, 40), setting (0,
  // 0) makes the start (50, 40) and later moves report steps from there.
  start_ = {location_.x - t.x, location_.y - t.y};
}

void PanGestureRecognizer::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  start_ = location_ = t.front().location;
}

void PanGestureRecognizer::touchesMoved(const Touches& t) {
  if (t.empty()) return;
  location_ = t.front().location;
  if (state() == State::Possible) {
    // Unlike the tap's strict limit, exactly 10 points begins the pan: a move from (0, 0) to (6,
    // 8) has distance 10 and begins it.
    if (Distance(start_, location_) >= 10) setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const Touches& t) {
  if (!t.empty()) location_ = t.front().location;
  if (state() == State::Began || state() == State::Changed)
    setState(State::Ended);
  else if (state() == State::Possible)
    setState(State::Failed);
}

void PinchGestureRecognizer::pinch(State phase, const Point& windowLocation, double scaleFactor) {
  if (!isEnabled()) return;
  location_ = windowLocation;
  if (scaleFactor > 0) scale_ *= scaleFactor;
  switch (phase) {
    case State::Began:
      // Began drops the product made just above and starts the scale at the first factor, or at 1
      // when the factor is not positive.
      scale_ = scaleFactor > 0 ? scaleFactor : 1;
      setState(State::Began);
      break;
    case State::Changed:
      if (state() == State::Began || state() == State::Changed) setState(State::Changed);
      break;
    case State::Ended:
    case State::Cancelled:
      if (state() == State::Began || state() == State::Changed) setState(phase);
      // The pinch returns to Possible itself, ended or cancelled, so the next Began starts afresh.
      reset();
      break;
    default:
      break;
  }
}

void PinchGestureRecognizer::reset() {
  GestureRecognizer::reset();
  scale_ = 1;
}

}  // namespace platform
