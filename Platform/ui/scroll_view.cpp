/*
 * Scrolls content by moving the view's bounds origin, which serves as the content offset, in
 * response to a pan gesture, a mouse wheel or direct calls, and keeps two thin capsule indicators
 * in step with it. A finger drag runs beginDragging, then dragBy with the total translation so
 * far, then endDragging, which leaves the offset, glides it with decaying speed, or springs it
 * back into range. Glides and spring-backs share springTimer_, so a new drag, a wheel turn or
 * stopMoving cancels whichever one is running. The wheel scrolls within range, or at an end pulls
 * past it as a drag that ends once the notches stop. Each move made here passes through
 * setContentOffset, which refreshes the indicators and tells the delegate.
 */
#include "Platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "Platform/base/run_loop.h"
#include "Platform/graphics/drawing_context.h"

namespace platform {

// Indicators ignore touches so they never take them from the content, and start hidden at alpha 0
// until scrolling shows them.
ScrollIndicator::ScrollIndicator(bool vertical) : View(Rect{}), vertical_(vertical) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  setAlpha(0);
}

void ScrollIndicator::drawRect(DrawingContext& ctx, const Rect& rect) {
  ctx.setFillColor(Color(0, 0, 0, 0.35));
  ctx.beginPath();
  // The radius is half the smaller side, so a 2.5-point-wide bar always becomes a full capsule.
  ctx.addRoundedRect(bounds(), std::min(bounds().width(), bounds().height()) / 2);
  ctx.fillPath();
}

ScrollView::ScrollView() : ScrollView(Rect{}) {}

// Both indicators exist from the start but join as subviews only on the first subview or layout.
ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  vIndicator_ = std::make_shared<ScrollIndicator>(true);
  hIndicator_ = std::make_shared<ScrollIndicator>(false);
  pan_ = std::make_shared<PanGestureRecognizer>();
  // The recognizer is attached once the view is owned (first touch or first subview).
}

ScrollView::~ScrollView() {
  if (springTimer_) springTimer_->invalidate();
  if (wheelTimer_) wheelTimer_->invalidate();
}

// Called for every added subview, including the indicators themselves and a null from
// layoutSubviews; the first call attaches the pan recognizer.
void ScrollView::didAddSubview(View* v) {
  if (pan_ && pan_->view() == nullptr) {
    std::weak_ptr<View> weak = weak_from_this();
    addGestureRecognizer(pan_);
    // The handler holds only a weak reference, so the recognizer does not keep the view alive.
    pan_->addTarget(this, "handlePan", [weak](GestureRecognizer& g) {
      auto self = std::static_pointer_cast<ScrollView>(weak.lock());
      if (!self) return;
      auto& pan = static_cast<PanGestureRecognizer&>(g);
      switch (g.state()) {
        case GestureRecognizer::State::Began:
          self->beginDragging();
          // On Began the first translation is applied at once, so the content moves with the touch
          // from the start.
          self->dragBy(pan.translationInView(self.get()));
          break;
        case GestureRecognizer::State::Changed:
          self->dragBy(pan.translationInView(self.get()));
          break;
        case GestureRecognizer::State::Ended:
          self->endDragging(pan.velocityInView(self.get()));
          break;
        case GestureRecognizer::State::Cancelled:
          self->endDragging();
          break;
        default:
          break;
      }
    });
  }
  // Indicators stay the last subviews (they join with the first other subview).
  if (v == vIndicator_.get() || v == hIndicator_.get()) return;
  // Adding an indicator re-enters this method and returns early above; bringing both to the front
  // keeps them above newly added content.
  if (hIndicator_ && !hIndicator_->superview()) addSubview(hIndicator_);
  if (vIndicator_ && !vIndicator_->superview()) addSubview(vIndicator_);
  if (hIndicator_ && hIndicator_->superview().get() == this) bringSubviewToFront(hIndicator_.get());
  if (vIndicator_ && vIndicator_->superview().get() == this) bringSubviewToFront(vIndicator_.get());
}

void ScrollView::setShowsVerticalScrollIndicator(bool s) {
  if (s && !vIndicator_) vIndicator_ = std::make_shared<ScrollIndicator>(true);
  if (!s && vIndicator_) {
    vIndicator_->removeFromSuperview();
    vIndicator_.reset();
  }
  // Adding a new indicator here triggers didAddSubview, which also attaches the pan recognizer if
  // needed.
  if (vIndicator_ && !vIndicator_->superview()) addSubview(vIndicator_);
}

void ScrollView::setShowsHorizontalScrollIndicator(bool s) {
  if (s && !hIndicator_) hIndicator_ = std::make_shared<ScrollIndicator>(false);
  if (!s && hIndicator_) {
    hIndicator_->removeFromSuperview();
    hIndicator_.reset();
  }
  if (hIndicator_ && !hIndicator_->superview()) addSubview(hIndicator_);
}

void ScrollView::layoutSubviews() {
  // Indicators join the view on its first layout (shown ones only), the horizontal one first.
  if (hIndicator_ && !hIndicator_->superview()) addSubview(hIndicator_);
  if (vIndicator_ && !vIndicator_->superview()) addSubview(vIndicator_);
  // A null subview attaches the recognizer and also moves the indicators to the front.
  if (pan_ && !pan_->view()) didAddSubview(nullptr);
  updateIndicators();
}

// The indicators sit in bounds coordinates, whose origin is the offset, so they stay inside the
// visible area.
void ScrollView::updateIndicators() {
  Rect b = bounds();
  Rect area = b.inset(indicatorInsets_);
  if (vIndicator_) {
    double total =
        std::max(contentSize_.height + contentInset_.top + contentInset_.bottom, b.height());
    // Bar length is proportional to the visible share, at least 7 points: 568 of 1136 points of
    // content gives 284.
    double h = std::max(7.0, area.height() * b.height() / std::max(total, 1.0));
    double range = std::max(1.0, total - b.height());
    // frac is the scroll position from 0 to 1; with 1136 points of content and a 568-point view,
    // offset 284 gives 0.5 and a bar 142 points down. Clamping pins the bar at its end while the
    // content bounces.
    double frac = std::clamp((b.y() + contentInset_.top) / range, 0.0, 1.0);
    vIndicator_->setFrame({area.maxX() - 3.5, area.y() + frac * (area.height() - h), 2.5, h});
    // Shown only while moving; after a drag or deceleration ends the next update hides it.
    vIndicator_->setAlpha(dragging_ || decelerating_ ? 1 : 0);
  }
  if (hIndicator_) {
    double total =
        std::max(contentSize_.width + contentInset_.left + contentInset_.right, b.width());
    double w = std::max(7.0, area.width() * b.width() / std::max(total, 1.0));
    double range = std::max(1.0, total - b.width());
    double frac = std::clamp((b.x() + contentInset_.left) / range, 0.0, 1.0);
    hIndicator_->setFrame({area.x() + frac * (area.width() - w), area.maxY() - 3.5, w, 2.5});
    hIndicator_->setAlpha(dragging_ && scrollsHorizontally() ? 1 : 0);
  }
}

// Sets the offset without clamping, so drags may pull past the ends.
void ScrollView::setContentOffset(const Point& p) {
  Rect b = bounds();
  if (b.origin == p) return;
  // Keeps the view alive through the delegate callbacks; the view must already be owned by a
  // shared_ptr.
  auto keep = shared_from_this();
  setBounds({p, b.size});
  updateIndicators();
  contentOffsetDidChange();
  if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(const Point& p, bool animated) {
  setContentOffset(p);
  if (!animated) return;
  // The offset changes at once; only the delegate's end-of-animation callback waits for a later
  // run-loop turn.
  RunLoop::main().post(token_.wrap([this] {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*this);
  }));
}

// The offset is not re-clamped when the content size or inset changes.
void ScrollView::setContentSize(const Size& s) {
  contentSize_ = s;
  updateIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& e) {
  contentInset_ = e;
  updateIndicators();
}

void ScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  if (pan_) pan_->setEnabled(e);
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The largest offset never falls below the smallest: content shorter than the view gives max equal
// to min.
Point ScrollView::maximumContentOffset() const {
  Rect b = bounds();
  Point mn = minimumContentOffset();
  return {std::max(mn.x, contentSize_.width + contentInset_.right - b.width()),
          std::max(mn.y, contentSize_.height + contentInset_.bottom - b.height())};
}

// Moves the least distance that shows `r`. If `r` is taller than the view its top wins: bounds
// 0-568 and `r` 600-1600 first gives 1032, then 600.
void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Rect b = bounds();
  Point o = b.origin;
  if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
  if (r.minY() < o.y) o.y = r.minY();
  if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
  if (r.minX() < o.x) o.x = r.minX();
  Point mn = minimumContentOffset(), mx = maximumContentOffset();
  o = {std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
  setContentOffset(o, animated);
}

// Content that fits, with always-bounce off, never moves on this axis during a drag or wheel turn.
bool ScrollView::scrollsVertically() const {
  return alwaysBounceVertical_ ||
         contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

bool ScrollView::scrollsHorizontally() const {
  return alwaysBounceHorizontal_ ||
         contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

void ScrollView::beginDragging() {
  if (!scrollEnabled_) return;
  auto keep = shared_from_this();
  // A finger stops any glide or spring-back in progress.
  if (springTimer_) {
    springTimer_->invalidate();
    springTimer_.reset();
    decelerating_ = false;
  }
  if (wheelPull_) {
    // A finger takes over from the wheel.
    wheelPull_.reset();
    if (wheelTimer_) wheelTimer_->invalidate();
    wheelTimer_.reset();
  }
  tracking_ = true;
  dragging_ = true;
  // dragBy measures from this offset, because the pan translation is cumulative.
  dragStartOffset_ = contentOffset();
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragBy(const Point& t) {
  if (!dragging_) return;
  // Start offset 100 and a finger 30 points down give offset 70.
  Point o = dragStartOffset_;
  if (scrollsHorizontally()) o.x -= t.x;
  if (scrollsVertically()) o.y -= t.y;
  if (!bounces_) {
    Point mn = minimumContentOffset(), mx = maximumContentOffset();
    o = {std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
  }
  setContentOffset(o);
}

void ScrollView::endDragging() { endDragging({0, 0}); }

namespace {
// The speed kept after each millisecond of gliding.
constexpr double kGlideDecayPerMs = 0.998;
constexpr double kGlideStep = 1.0 / 60;
}  // namespace

// Moves by velocity times the real elapsed time on each tick, then decays the speed by decayPerMs
// per millisecond. It stops when `move` returns false or the speed drops below 10 points per
// second, and then calls `ended`.
std::shared_ptr<Timer> Glide(Point velocity, double decayPerMs, std::function<bool(Point)> move,
                             std::function<void()> ended) {
  auto v = std::make_shared<Point>(velocity);
  auto last = std::make_shared<double>(RunLoop::main().clock().monotonic());
  // The timer reaches itself through a weak holder filled in after scheduling, so it can stop
  // itself without owning itself.
  auto self = std::make_shared<std::weak_ptr<Timer>>();
  auto timer = Timer::schedule(kGlideStep, true, [v, last, self, decayPerMs, move, ended] {
    const double now = RunLoop::main().clock().monotonic();
    // Ticks are measured on the clock, not assumed to be 1/60 s, and a clock going backwards
    // counts as no time.
    const double dt = std::max(0.0, now - *last);
    *last = now;
    const Point distance{v->x * dt, v->y * dt};
    // A 1/60 s tick keeps about 0.967 of the speed; 1000 points per second falls to 10 in about
    // 2.3 s.
    const double decay = std::pow(decayPerMs, dt * 1000);
    *v = {v->x * decay, v->y * decay};
    if (move(distance) && std::hypot(v->x, v->y) >= 10) return;
    if (auto t = self->lock()) t->invalidate();
    ended();
  });
  *self = timer;
  return timer;
}

void ScrollView::endDragging(const Point& velocity) {
  if (!dragging_) return;
  auto keep = shared_from_this();
  dragging_ = false;
  tracking_ = false;
  Point o = contentOffset(), mn = minimumContentOffset(), mx = maximumContentOffset();
  // The target is the nearest in-range offset; it differs from the current offset only after an
  // overscroll.
  Point target{std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
  if (pagingEnabled_ && bounds().width() > 0) {
    // Snaps to the nearest page of the bounds width: width 320 at x 500 gives page 2, so x becomes
    // 640.
    double page = std::round(target.x / bounds().width());
    target.x = std::clamp(page * bounds().width(), mn.x, mx.x);
  }
  // The content moves against the finger.
  Point glideVelocity{scrollsHorizontally() ? -velocity.x : 0,
                      scrollsVertically() ? -velocity.y : 0};
  // A glide happens only from an in-range offset without paging; otherwise the view springs back
  // and the velocity is dropped.
  bool glides = target == o && !pagingEnabled_ &&
                std::hypot(glideVelocity.x, glideVelocity.y) >= kMinimumGlideSpeed;
  bool decelerate = !(target == o) || glides;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, decelerate);
  if (decelerate) {
    decelerating_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
    if (glides)
      glide(glideVelocity);
    else
      springBack();
  } else {
    // With dragging_ now false this hides the indicators.
    updateIndicators();
  }
}

// The glide timer is stored in springTimer_, so beginDragging, scrollByWheel and stopMoving can
// cancel it.
void ScrollView::glide(Point velocity) {
  std::weak_ptr<View> weak = weak_from_this();
  springTimer_ = Glide(
      velocity, kGlideDecayPerMs,
      [weak](Point distance) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return false;
        Point o = self->contentOffset(), mn = self->minimumContentOffset(),
              mx = self->maximumContentOffset();
        Point next{o.x + distance.x, o.y + distance.y};
        Point clamped{std::clamp(next.x, mn.x, mx.x), std::clamp(next.y, mn.y, mx.y)};
        self->setContentOffset(clamped);
        // A glide stops at the content's edge.
        return clamped == next;
      },
      [weak] {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->stopMoving();
      });
}

// Ends a glide: clears deceleration, hides the indicators and reports the end to the delegate.
void ScrollView::stopMoving() {
  if (springTimer_) springTimer_->invalidate();
  springTimer_.reset();
  decelerating_ = false;
  updateIndicators();
  if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

namespace {
// How far past its end the wheel can pull a list's content.
constexpr double kWheelPullLimit = 160;
// The wheel rests once no notch came for this long.
constexpr double kWheelRest = 0.15;
}  // namespace

void ScrollView::scrollByWheel(const Point& delta, bool pullsPastEnds) {
  // A finger drag owns the offset; wheel turns are ignored during it unless the drag is the
  // wheel's own pull.
  if (!scrollEnabled_ || (dragging_ && !wheelPull_)) return;
  auto keep = shared_from_this();
  if (springTimer_) {
    springTimer_->invalidate();
    springTimer_.reset();
  }
  Point o = contentOffset(), mn = minimumContentOffset(), mx = maximumContentOffset();
  // Turned on at an end, the wheel pulls the content past it as a finger would (a list's
  // pull-down reload and pull-up next page): a drag that ends when the wheel rests. A turn that
  // reaches the end stops there first.
  const bool pastTop = o.y <= mn.y && delta.y < 0, pastBottom = o.y >= mx.y && delta.y > 0;
  if (wheelPull_ || (pullsPastEnds && bounces_ && scrollsVertically() && (pastTop || pastBottom))) {
    if (!wheelPull_) {
      if (wheelTimer_) wheelTimer_->invalidate();
      wheelTimer_.reset();
      decelerating_ = false;
      beginDragging();
      // Setting the pull marks it as in progress; it is tested by presence, so a zero pull still
      // counts.
      wheelPull_ = 0.0;
    }
    *wheelPull_ = std::clamp(*wheelPull_ + delta.y, -kWheelPullLimit, kWheelPullLimit);
    dragBy({0, -*wheelPull_});
  } else {
    Point next{scrollsHorizontally() ? o.x + delta.x : o.x,
               scrollsVertically() ? o.y + delta.y : o.y};
    next = {std::clamp(next.x, mn.x, mx.x), std::clamp(next.y, mn.y, mx.y)};
    // Marked as decelerating so the indicators show while the wheel turns.
    decelerating_ = true;
    setContentOffset(next);
  }
  updateIndicators();
  if (wheelTimer_) wheelTimer_->invalidate();
  // Each turn restarts a one-shot rest timer, so only the last notch's timer fires.
  wheelTimer_ = Timer::schedule(kWheelRest, false, token_.wrap([this] {
    auto keep = shared_from_this();
    wheelTimer_.reset();
    // A pull ends like a released finger with no speed, so content past an end springs back.
    if (wheelPull_) {
      wheelPull_.reset();
      endDragging();
      return;
    }
    decelerating_ = false;
    updateIndicators();
    if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
  }));
}

// The timer is kept in springTimer_, where a new drag or wheel turn cancels it.
void ScrollView::springBack() {
  // Moves towards the resting offset in 10 steps of 0.03 s, easing out. The resting place is
  // computed at each step, so inset changes made by the delegate meanwhile are honoured.
  auto step = std::make_shared<int>(0);
  Point from = contentOffset();
  springTimer_ = Timer::schedule(0.03, true, token_.wrap([this, step, from] {
    auto keep = shared_from_this();
    ++*step;
    Point mn = minimumContentOffset(), mx = maximumContentOffset();
    Point o = contentOffset();
    Point target{std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
    if (pagingEnabled_ && bounds().width() > 0)
      target.x = std::clamp(std::round(from.x / bounds().width()) * bounds().width(), mn.x, mx.x);
    // Ease-out: step 1 covers 0.19 of the way, step 5 covers 0.75 and step 10 covers all of it;
    // from -120 to 0 these give -97.2 and -30.
    double f = 1 - std::pow(1 - *step / 10.0, 2);
    Point next{from.x + (target.x - from.x) * f, from.y + (target.y - from.y) * f};
    // The final step lands exactly on the target despite rounding.
    if (*step >= 10) next = target;
    setContentOffset(next);
    if (*step >= 10) {
      if (springTimer_) springTimer_->invalidate();
      springTimer_.reset();
      decelerating_ = false;
      updateIndicators();
      if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
    }
  }));
}

// With scrolling disabled beginDragging does nothing, so the drag moves nothing.
void ScrollView::simulateDrag(const Point& translation, int steps) {
  if (steps < 1) steps = 1;
  beginDragging();
  // Passes cumulative translations: (0, -100) in 4 steps gives -25, -50, -75, then -100. The drag
  // ends with no velocity, so it never glides.
  for (int i = 1; i <= steps; ++i) dragBy({translation.x * i / steps, translation.y * i / steps});
  endDragging();
}

}  // namespace platform
