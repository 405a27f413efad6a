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
  if (s == State::Began || (s == State::Ended && state_ == State::Possible)) {
    auto d = delegate_.lock();
    if (d && !d->gestureRecognizerShouldBegin(*this)) {
      state_ = State::Failed;
      return;
    }
  }
  state_ = s;
  if (s == State::Began || s == State::Changed || s == State::Ended || s == State::Cancelled) {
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
    if (t.front().tapCount < numberOfTapsRequired) return;  // wait for the next tap
    setState(State::Failed);
    return;
  }
  setState(State::Ended);
}

void LongPressGestureRecognizer::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  start_ = location_ = t.front().location;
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
      if (timer_) timer_->invalidate();
      setState(State::Failed);
    }
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& t) {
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
  start_ = {location_.x - t.x, location_.y - t.y};
}

void PanGestureRecognizer::addSample(const Touch& t) {
  samples_.push_back({t.timestamp, t.location});
  // Only the last tenth of a second counts.
  std::erase_if(samples_, [&](const Sample& s) { return s.time < t.timestamp - 0.1; });
}

Point PanGestureRecognizer::velocityInView(const View* v) const {
  if (samples_.size() < 2) return {0, 0};
  const Sample &a = samples_.front(), &b = samples_.back();
  double dt = b.time - a.time;
  // Moves that all came within a hundredth of a second were placed, not thrown (a script's drag).
  if (!(dt >= 0.01)) return {0, 0};
  return {(b.location.x - a.location.x) / dt, (b.location.y - a.location.y) / dt};
}

void PanGestureRecognizer::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  start_ = location_ = t.front().location;
  samples_.clear();
  addSample(t.front());
}

void PanGestureRecognizer::touchesMoved(const Touches& t) {
  if (t.empty()) return;
  location_ = t.front().location;
  addSample(t.front());
  if (state() == State::Possible) {
    if (Distance(start_, location_) >= 10) setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const Touches& t) {
  if (!t.empty()) {
    location_ = t.front().location;
    // A finger that rested before lifting throws nothing.
    if (!samples_.empty() && t.front().timestamp - samples_.back().time > 0.05) samples_.clear();
  }
  if (state() == State::Began || state() == State::Changed)
    setState(State::Ended);
  else if (state() == State::Possible)
    setState(State::Failed);
}

void PinchGestureRecognizer::pinch(TouchPhase phase, const Point& location, double factor) {
  if (!isEnabled()) return;
  location_ = location;
  double now = Now();
  switch (phase) {
    case TouchPhase::Began:
      scale_ = 1;
      velocity_ = 0;
      lastTime_ = now;
      setState(State::Began);  // Failed when the delegate says no
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: {
      if (state() != State::Began && state() != State::Changed) return;
      double before = scale_;
      scale_ *= factor;
      double dt = now - lastTime_;
      velocity_ = dt > 0 ? (scale_ - before) / dt : 0;
      lastTime_ = now;
      setState(State::Changed);
      break;
    }
    case TouchPhase::Ended:
      if (state() == State::Began || state() == State::Changed) setState(State::Ended);
      break;
    case TouchPhase::Cancelled:
      if (state() == State::Began || state() == State::Changed) setState(State::Cancelled);
      break;
  }
}

void PinchGestureRecognizer::reset() {
  scale_ = 1;
  velocity_ = 0;
  GestureRecognizer::reset();
}

}  // namespace platform
