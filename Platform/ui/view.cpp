/*
 * Implements View: geometry (the frame is derived from the origin, the bounds size and a transform
 * applied about the centre), point conversion through the chain of ancestors, a subview list that
 * is compacted lazily, first-responder tracking, layout passes and implicit animations. Animation
 * works by capture. animate pushes a CaptureFrame, and setters called inside the block call
 * captureForAnimation to record each view's presentation before its first change. Afterwards each
 * changed view gets an Animation from that record towards its current model values, which
 * presentation() blends on the main loop's clock. A global generation counter goes up on visible
 * changes, so comparing two readings tells whether anything changed.
 */
#include "Platform/ui/view.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <typeinfo>

#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/view_controller.h"
#include "Platform/ui/window.h"

namespace platform {

// Falls back to the mangled name when demangling fails. Only the part after the last "::" is kept,
// so "platform::TextField" becomes "TextField".
std::string DemangledClassName(const std::type_info& ti) {
  int status = 0;
  char* raw = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && raw) ? raw : ti.name();
  std::free(raw);
  auto pos = name.rfind("::");
  if (pos != std::string::npos) name = name.substr(pos + 2);
  return name;
}

namespace {

// Bumped by markDisplayChanged; atomic so it can be read from any thread.
std::atomic<std::uint64_t> gDisplayGeneration{1};

// One animations block being run: the views it changed and what the screen showed before.
struct CaptureEntry {
  std::weak_ptr<View> view;
  // Kept beside the weak pointer so a view already recorded can be found by address without
  // locking it.
  const View* raw;
  View::Presentation from;
};
struct CaptureFrame {
  std::vector<CaptureEntry> entries;
};
// Each frame lives on the stack of an animate call. Nested animate calls push their own frame, and
// captures always go to the innermost one.
thread_local std::vector<CaptureFrame*> gCaptureStack;

// Views with an animation under way (main thread).
std::vector<std::weak_ptr<View>>& AnimatingViews() {
  struct Tag;
  return PlatformValue<Tag, std::vector<std::weak_ptr<View>>>();
}

double LoopNow() { return RunLoop::main().clock().monotonic(); }

double Ease(unsigned curve, double t) {
  switch (curve) {
    case AnimationOptionCurveLinear:
      return t;
    case AnimationOptionCurveEaseIn:
      return t * t;
    case AnimationOptionCurveEaseOut:
      return 1 - (1 - t) * (1 - t);
    default:
      return t * t * (3 - 2 * t);
  }
}

double Mix(double a, double b, double f) { return a + (b - a) * f; }

// Covers every property that presentation() blends; animate uses it to skip views whose block left
// them as they were.
bool SamePresentation(const View::Presentation& a, const View::Presentation& b) {
  return a.center == b.center && a.size == b.size && a.boundsOrigin == b.boundsOrigin &&
         a.transform == b.transform && a.alpha == b.alpha && a.backgroundColor == b.backgroundColor;
}

}  // namespace

// Only the starting state is stored. The end state is always the view's current model values, so a
// change made later without animation moves the target while the animation is still running.
struct View::Animation {
  Presentation from;
  double start = 0;  // when the movement begins (after the delay), on the main loop's clock
  double duration = 0;
  unsigned curve = 0;
  bool repeat = false;
  bool autoreverse = false;
};

std::uint64_t View::displayGeneration() { return gDisplayGeneration.load(); }
void View::markDisplayChanged() { gDisplayGeneration.fetch_add(1); }

View::Presentation View::presentation() const {
  // The centre is the origin plus half the bounds size.
  Presentation model{{origin_.x + bounds_.width() / 2, origin_.y + bounds_.height() / 2},
                     bounds_.size,
                     bounds_.origin,
                     transform_,
                     alpha_,
                     backgroundColor_};
  if (!animation_) return model;
  const Animation& a = *animation_;
  // t counts durations elapsed since the start. A zero duration gives 1, so the model values show
  // at once; during the delay t ≤ 0 and the starting state shows.
  double t = a.duration > 0 ? (LoopNow() - a.start) / a.duration : 1;
  if (t <= 0) return a.from;
  // For example, with autoreverse at t = 1.5, fmod leaves 1.5 and 2 − 1.5 gives 0.5, halfway back.
  // A non-repeating autoreverse animation shows the model values once t reaches 2.
  if (a.repeat || a.autoreverse) {
    // A cycle goes there (0..1) and, when reversing, back (1..2).
    const double cycle = a.autoreverse ? 2 : 1;
    if (!a.repeat && t >= cycle) return model;
    t = std::fmod(t, cycle);
    if (t > 1) t = 2 - t;
  } else if (t >= 1) {
    return model;
  }
  double f = Ease(a.curve, t);
  Presentation p = model;
  p.center = {Mix(a.from.center.x, model.center.x, f), Mix(a.from.center.y, model.center.y, f)};
  p.size = {Mix(a.from.size.width, model.size.width, f),
            Mix(a.from.size.height, model.size.height, f)};
  p.boundsOrigin = {Mix(a.from.boundsOrigin.x, model.boundsOrigin.x, f),
                    Mix(a.from.boundsOrigin.y, model.boundsOrigin.y, f)};
  const AffineTransform &x = a.from.transform, &y = model.transform;
  p.transform = {Mix(x.a, y.a, f), Mix(x.b, y.b, f),   Mix(x.c, y.c, f),
                 Mix(x.d, y.d, f), Mix(x.tx, y.tx, f), Mix(x.ty, y.ty, f)};
  p.alpha = Mix(a.from.alpha, model.alpha, f);
  // For example, from no colour to red: c0 becomes red at alpha 0 and c1 is red, so the red fades
  // in rather than coming from black.
  if (a.from.backgroundColor != model.backgroundColor) {
    // A colour coming from or going to clear fades through the other colour's transparent form.
    Color c0 = a.from.backgroundColor.value_or(
        model.backgroundColor ? model.backgroundColor->withAlpha(0) : Color(0, 0, 0, 0));
    Color c1 = model.backgroundColor.value_or(c0.withAlpha(0));
    p.backgroundColor =
        Color(Mix(c0.r, c1.r, f), Mix(c0.g, c1.g, f), Mix(c0.b, c1.b, f), Mix(c0.a, c1.a, f));
  }
  return p;
}

bool View::isAnimating() const {
  if (!animation_) return false;
  // A repeating animation counts as running forever. Any other runs until start (which includes
  // the delay) plus its duration, doubled for autoreverse.
  if (animation_->repeat) return true;
  const double length = animation_->duration * (animation_->autoreverse ? 2 : 1);
  return LoopNow() < animation_->start + length;
}

void View::removeAllAnimations() {
  if (!animation_) return;
  animation_.reset();
  markDisplayChanged();
}

bool View::animationsRunning() {
  auto& views = AnimatingViews();
  // Drops views that are gone and views whose animation has ended. An ended animation is also
  // reset, so the view's presentation is its model values from then on. Returns whether any
  // animation is still under way.
  std::erase_if(views, [](const std::weak_ptr<View>& w) {
    auto v = w.lock();
    if (!v) return true;
    if (v->isAnimating()) return false;
    v->animation_.reset();
    return true;
  });
  return !views.empty();
}

void View::captureForAnimation() {
  // Works only inside an animations block, and records each view once per block. The first record
  // wins, so `from` is the state before the block's first change.
  if (gCaptureStack.empty()) return;
  CaptureFrame& frame = *gCaptureStack.back();
  for (auto& e : frame.entries)
    if (e.raw == this) return;
  auto self = weak_from_this();
  if (self.expired()) return;  // not owned yet, so on no screen
  frame.entries.push_back({self, this, presentation()});
}

Point Touch::locationInView(const View* v) const {
  // `location` is in window coordinates; with no view it is returned as it is.
  return v ? v->convertPointFrom(location, nullptr) : location;
}
Point Touch::previousLocationInView(const View* v) const {
  return v ? v->convertPointFrom(previousLocation, nullptr) : previousLocation;
}

View::View() { PLATFORM_ASSERT_MAIN_THREAD(); }
View::View(const Rect& frame)
    : origin_(frame.origin), bounds_(0, 0, frame.width(), frame.height()) {
  PLATFORM_ASSERT_MAIN_THREAD();
}
View::~View() = default;

std::string View::className() const { return DemangledClassName(typeid(*this)); }

// Without a transform this is just the origin and size. With one, it is the bounding box of the
// four corners turned about the centre. For example, a 100×50 view turned 90° gives a 50×100 frame
// around the same centre.
Rect View::frame() const {
  Rect untransformed{origin_, bounds_.size};
  if (transform_.isIdentity()) return untransformed;
  // The bounding box of the transformed bounds, turned about the centre.
  Point c = untransformed.center();
  double hw = bounds_.width() / 2, hh = bounds_.height() / 2;
  Point corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (auto& p : corners) {
    Point q = transform_.apply(p);
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return {c.x + x0, c.y + y0, x1 - x0, y1 - y0};
}

void View::setFrame(const Rect& f) {
  PLATFORM_ASSERT_MAIN_THREAD();
  // The capture has to run before any field changes, or it would record the new state as the
  // starting point.
  captureForAnimation();
  markDisplayChanged();
  Rect old = frame();
  Size oldSize = bounds_.size;
  // With a transform, only f's centre and size are used, and the transform stays as it was.
  if (transform_.isIdentity()) {
    origin_ = f.origin;
    bounds_.size = f.size;
  } else {
    // Keep the transform; the centre moves to the frame's centre.
    Point c = f.center();
    bounds_.size = f.size;
    origin_ = {c.x - f.width() / 2, c.y - f.height() / 2};
  }
  // Size hooks run before frame observers, so observers already see the result of autoresizing.
  if (!(oldSize == bounds_.size)) boundsSizeDidChange(oldSize);
  if (!(old == frame())) notifyFrameChange(old);
}

void View::setBounds(const Rect& b) {
  captureForAnimation();
  markDisplayChanged();
  Rect old = frame();
  Size oldSize = bounds_.size;
  Point c = old.center();
  // Changing only the bounds origin moves the content without moving the frame.
  bounds_ = b;
  // The centre stays where it was.
  origin_ = {c.x - b.width() / 2, c.y - b.height() / 2};
  if (!(oldSize == bounds_.size)) boundsSizeDidChange(oldSize);
  if (!(old == frame())) notifyFrameChange(old);
}

void View::setCenter(const Point& c) {
  captureForAnimation();
  markDisplayChanged();
  Rect old = frame();
  origin_ = {c.x - bounds_.width() / 2, c.y - bounds_.height() / 2};
  if (!(old == frame())) notifyFrameChange(old);
}

void View::setTransform(const AffineTransform& t) {
  captureForAnimation();
  markDisplayChanged();
  Rect old = frame();
  transform_ = t;
  if (!(old == frame())) notifyFrameChange(old);
}

void View::boundsSizeDidChange(const Size& oldSize) {
  // A change of size asks for layout and redrawing and, when enabled, resizes the subviews.
  setNeedsLayout();
  setNeedsDisplay();
  if (autoresizesSubviews_) autoresizeSubviews(oldSize);
}

void View::autoresizeSubviews(const Size& oldSize) {
  double dw = bounds_.width() - oldSize.width;
  double dh = bounds_.height() - oldSize.height;
  // A copy is iterated, so setFrame callbacks that change the subviews cannot invalidate the loop.
  auto subs = liveSubviews();
  for (auto& v : subs) {
    unsigned m = v->autoresizingMask_;
    if (m == AutoresizingNone) continue;
    Rect f = v->frame();
    auto share = [](double delta, bool a, bool b, bool c, double wa, double wb, double wc,
                    int which) {
      // Splits `delta` among the flexible parts in proportion to their sizes (equally when all 0).
      double total = (a ? wa : 0) + (b ? wb : 0) + (c ? wc : 0);
      int count = int(a) + int(b) + int(c);
      if (count == 0) return 0.0;
      bool mine = which == 0 ? a : which == 1 ? b : c;
      if (!mine) return 0.0;
      double w = which == 0 ? wa : which == 1 ? wb : wc;
      // For example, when the width grows by 40 for a subview at x 10, width 60 and right margin
      // 30, with flexible width and right margin: total 90, the width gets 40·60/90 ≈ 26.7, the
      // margin gets about 13.3, and x stays put.
      return total > 0 ? delta * w / total : delta / count;
    };
    bool fl = m & AutoresizingFlexibleLeftMargin, fw = m & AutoresizingFlexibleWidth,
         fr = m & AutoresizingFlexibleRightMargin;
    double right = oldSize.width - f.maxX();
    double dx = share(dw, fl, fw, fr, f.x(), f.width(), right, 0);
    double dW = share(dw, fl, fw, fr, f.x(), f.width(), right, 1);
    bool ft = m & AutoresizingFlexibleTopMargin, fh = m & AutoresizingFlexibleHeight,
         fb = m & AutoresizingFlexibleBottomMargin;
    double bottom = oldSize.height - f.maxY();
    double dy = share(dh, ft, fh, fb, f.y(), f.height(), bottom, 0);
    double dH = share(dh, ft, fh, fb, f.y(), f.height(), bottom, 1);
    // setFrame is called only when something moves, so unmoved subviews trigger no layout or
    // observers.
    if (dx != 0 || dW != 0 || dy != 0 || dH != 0)
      v->setFrame({f.x() + dx, f.y() + dy, f.width() + dW, f.height() + dH});
  }
}

std::uint64_t View::addFrameObserver(FrameObserver fn) {
  // Ids only grow, so an id is never handed out twice and removing by id cannot hit a later
  // observer.
  std::uint64_t id = nextObserverId_++;
  frameObservers_.push_back({id, std::move(fn)});
  return id;
}

void View::removeFrameObserver(std::uint64_t id) {
  std::erase_if(frameObservers_, [id](const FrameObserverEntry& e) { return e.id == id; });
}

void View::notifyFrameChange(const Rect& oldFrame) {
  if (frameObservers_.empty()) return;
  // Keeps the view alive in case an observer drops its last owner. This needs the view to be owned
  // by a shared_ptr.
  auto keep = shared_from_this();
  // A copy is iterated, because observers may add or remove observers while they run.
  auto observers = frameObservers_;
  Rect now = frame();
  for (auto& o : observers) {
    // An observer removed by an earlier one is not called.
    bool still = std::any_of(frameObservers_.begin(), frameObservers_.end(),
                             [&](const FrameObserverEntry& e) { return e.id == o.id; });
    if (still && o.fn) o.fn(oldFrame, now);
  }
}

Point View::convertPoint(const Point& p, const View* to) const {
  // Up to window coordinates, then down into `to`.
  Point q = p;
  const View* v = this;
  while (v) {
    auto sup = v->superview_.lock();
    // Into the superview's coordinates: minus bounds origin, through the transform, plus frame.
    Point local{q.x - v->bounds_.x(), q.y - v->bounds_.y()};
    if (!v->transform_.isIdentity()) {
      Point c{v->bounds_.width() / 2, v->bounds_.height() / 2};
      Point t = v->transform_.apply({local.x - c.x, local.y - c.y});
      local = {t.x + c.x, t.y + c.y};
    }
    q = {local.x + v->origin_.x, local.y + v->origin_.y};
    if (!sup) break;
    v = sup.get();
  }
  if (!to) return q;
  return to->convertPointFrom(q, nullptr);
}

Point View::convertPointFrom(const Point& p, const View* from) const {
  Point q = from ? from->convertPoint(p, nullptr) : p;
  // Chain from the top-most ancestor down to this view.
  std::vector<const View*> chain;
  for (const View* v = this; v; v = v->superview_.lock().get()) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const View* v = *it;
    Point local{q.x - v->origin_.x, q.y - v->origin_.y};
    // The inverse of the step in convertPoint. The translation is removed and the 2×2 part is
    // inverted. A singular transform (det 0) leaves the point as it is.
    if (!v->transform_.isIdentity()) {
      Point c{v->bounds_.width() / 2, v->bounds_.height() / 2};
      const AffineTransform& t = v->transform_;
      double det = t.a * t.d - t.b * t.c;
      Point rel{local.x - c.x - t.tx, local.y - c.y - t.ty};
      if (det != 0) {
        Point inv{(t.d * rel.x - t.c * rel.y) / det, (-t.b * rel.x + t.a * rel.y) / det};
        local = {inv.x + c.x, inv.y + c.y};
      }
    }
    q = {local.x + v->bounds_.x(), local.y + v->bounds_.y()};
  }
  return q;
}

Rect View::convertRect(const Rect& r, const View* to) const {
  // Only the origin corner and the far corner are converted; min and abs keep the size positive
  // when a transform flips an axis.
  Point a = convertPoint(r.origin, to);
  Point b = convertPoint({r.maxX(), r.maxY()}, to);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  Point a = convertPointFrom(r.origin, from);
  Point b = convertPointFrom({r.maxX(), r.maxY()}, from);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void View::setAlpha(double a) {
  captureForAnimation();
  markDisplayChanged();
  // Clamped to 0–1 and copied into the layer's opacity.
  alpha_ = std::clamp(a, 0.0, 1.0);
  layer_.opacity = alpha_;
}

void View::setHidden(bool h) {
  // The generation goes up only when the hidden state really changes.
  if (h != hidden_) markDisplayChanged();
  hidden_ = h;
}

void View::setBackgroundColor(std::optional<Color> c) {
  captureForAnimation();
  backgroundColor_ = c;
  setNeedsDisplay();
}

Color View::tintColor() const {
  // The nearest own tint up the chain wins; with none anywhere, system blue.
  for (const View* v = this; v; v = v->superview_.lock().get())
    if (auto c = v->ownTintColor()) return *c;
  return Color::systemBlue();
}

void View::setTintColor(std::optional<Color> c) {
  tintColor_ = c;
  markDisplayChanged();
  // Descendants that inherit the tint hear of the change too.
  std::function<void(View*)> tell = [&](View* v) {
    v->tintColorDidChange();
    for (auto& s : v->liveSubviews())
      if (!s->ownTintColor()) tell(s.get());
  };
  tell(this);
}

void View::setContentMode(ContentMode m) {
  contentMode_ = m;
  setNeedsDisplay();
}

void View::attachSubview(const std::shared_ptr<View>& v, std::size_t index) {
  PLATFORM_ASSERT_MAIN_THREAD();
  // An index of size_t's maximum means append; addSubview passes it.
  if (!v || v.get() == this) return;
  willAccessSubviews();
  auto& list = liveSubviews();
  markDisplayChanged();
  // A view cannot become a subview of its own descendant.
  if (isDescendantOf(v.get())) return;
  // Holds the view while its old superview releases it.
  auto keep = v;
  auto oldSuper = v->superview_.lock();
  // A move within the same superview makes no superview callbacks. For example, with [A, B, C],
  // moving A to index 2 erases A to give [B, C], lowers the index to 1, and yields [B, A, C].
  if (oldSuper.get() == this) {
    std::size_t cur = v->slot_;
    list.erase(list.begin() + std::ptrdiff_t(cur));
    if (index > cur) --index;
    index = std::min(index, list.size());
    list.insert(list.begin() + std::ptrdiff_t(index), v);
    renumberSubviews(std::min(cur, index));
    return;
  }
  // Callback order: willMoveToSuperview, then the old superview's willRemoveSubview and release,
  // then the insert, the new superview link, didMoveToSuperview, tint updates and didAddSubview,
  // and last the window moves.
  v->willMoveToSuperview(this);
  if (oldSuper) {
    oldSuper->willRemoveSubview(v.get());
    oldSuper->releaseSubview(v.get());
  }
  index = std::min(index, list.size());
  list.insert(list.begin() + std::ptrdiff_t(index), v);
  renumberSubviews(index);
  v->superview_ = weak_from_this();
  v->didMoveToSuperview();
  // An inherited tint may differ in the new place.
  if (!v->ownTintColor()) {
    std::function<void(View*)> tell = [&](View* x) {
      x->tintColorDidChange();
      for (auto& s : x->liveSubviews())
        if (!s->ownTintColor()) tell(s.get());
    };
    tell(v.get());
  }
  didAddSubview(v.get());
  // Window moves run when either the new place or the old one is in a window.
  if (window() || (oldSuper && oldSuper->window())) v->propagateMoveToWindow();
}

void View::addSubview(const std::shared_ptr<View>& v) {
  attachSubview(v, std::numeric_limits<std::size_t>::max());
}

void View::insertSubview(const std::shared_ptr<View>& v, std::size_t index) {
  attachSubview(v, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& v, const View* sibling) {
  auto& list = liveSubviews();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const std::shared_ptr<View>& s) { return s.get() == sibling; });
  // A sibling that is not found gives the list's size, so the view is appended on top.
  attachSubview(v, std::size_t(it - list.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& v, const View* sibling) {
  auto& list = liveSubviews();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const std::shared_ptr<View>& s) { return s.get() == sibling; });
  attachSubview(v, it == list.end() ? list.size() : std::size_t(it - list.begin()) + 1);
}

std::vector<std::shared_ptr<View>>& View::liveSubviews() const {
  // releaseSubview leaves null slots, counted in emptySlots_; the first access afterwards erases
  // them and renumbers. Callers that change the list while iterating work on a copy.
  if (emptySlots_ > 0) {
    std::erase(subviews_, nullptr);
    emptySlots_ = 0;
    renumberSubviews(0);
  }
  return subviews_;
}

void View::renumberSubviews(std::size_t from) const {
  for (std::size_t i = from; i < subviews_.size(); ++i)
    if (subviews_[i]) subviews_[i]->slot_ = i;
}

void View::releaseSubview(const View* v) {
  // The quick path only nulls the slot, leaving it for liveSubviews to compact.
  if (v->slot_ < subviews_.size() && subviews_[v->slot_].get() == v) {
    subviews_[v->slot_].reset();
    ++emptySlots_;
    return;
  }
  // Not where its slot says (never expected): search for it.
  auto& list = liveSubviews();
  auto it = std::find_if(list.begin(), list.end(),
                         [v](const std::shared_ptr<View>& s) { return s.get() == v; });
  if (it == list.end()) return;
  std::size_t from = std::size_t(it - list.begin());
  list.erase(it);
  renumberSubviews(from);
}

void View::removeFromSuperview() {
  PLATFORM_ASSERT_MAIN_THREAD();
  auto sup = superview_.lock();
  if (!sup) return;
  // The superview's release may drop the last owner, so the view holds itself until the end.
  auto keep = shared_from_this();
  markDisplayChanged();
  // Read before detaching, since window() afterwards finds none.
  bool hadWindow = bool(sup->window());
  willMoveToSuperview(nullptr);
  sup->willRemoveSubview(this);
  sup->releaseSubview(this);
  superview_.reset();
  didMoveToSuperview();
  if (hadWindow) propagateMoveToWindow();
}

void View::propagateMoveToWindow() {
  didMoveToWindow();
  // A view taken out of the window gives up the focus (the keyboard goes down with it).
  if (!window() && isFirstResponder()) resignFirstResponder();
  auto subs = liveSubviews();
  for (auto& s : subs) s->propagateMoveToWindow();
}

void View::bringSubviewToFront(const View* v) {
  auto& list = liveSubviews();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const std::shared_ptr<View>& s) { return s.get() == v; });
  if (it == list.end()) return;
  markDisplayChanged();
  auto s = *it;
  std::size_t from = std::size_t(it - list.begin());
  list.erase(it);
  list.push_back(s);
  // Only the slots from the old index on have changed.
  renumberSubviews(from);
}

void View::sendSubviewToBack(const View* v) {
  auto& list = liveSubviews();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const std::shared_ptr<View>& s) { return s.get() == v; });
  if (it == list.end()) return;
  markDisplayChanged();
  auto s = *it;
  list.erase(it);
  list.insert(list.begin(), s);
  renumberSubviews(0);
}

bool View::isDescendantOf(const View* v) const {
  if (!v) return false;
  for (const View* p = this; p; p = p->superview_.lock().get())
    if (p == v) return true;
  return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
  // Depth-first, this view first; the first match is returned.
  if (tag_ == tag) return shared_from_this();
  willAccessSubviews();
  for (auto& s : liveSubviews())
    if (auto found = s->viewWithTag(tag)) return found;
  return nullptr;
}

std::shared_ptr<Window> View::window() const {
  const View* top = this;
  std::shared_ptr<View> hold;
  // `hold` keeps each ancestor alive while `top` points at it. The root has to be a Window, or the
  // result is null.
  while (auto sup = top->superview_.lock()) {
    hold = sup;
    top = hold.get();
  }
  auto* w = dynamic_cast<const Window*>(top);
  if (!w) return nullptr;
  return std::const_pointer_cast<Window>(
      std::static_pointer_cast<const Window>(top->shared_from_this()));
}

std::shared_ptr<ViewController> View::enclosingViewController() const {
  std::shared_ptr<const View> hold;
  for (const View* v = this; v;) {
    // The first view controller found from this view upwards, this view included.
    if (auto vc = v->viewController_.lock()) return vc;
    hold = v->superview_.lock();
    v = hold.get();
  }
  return nullptr;
}

void View::addConstraint(const LayoutConstraint& c) {
  constraints_.push_back(c);
  setNeedsLayout();
}

void View::addConstraints(const std::vector<LayoutConstraint>& cs) {
  constraints_.insert(constraints_.end(), cs.begin(), cs.end());
  setNeedsLayout();
}

void View::removeConstraints() {
  constraints_.clear();
  setNeedsLayout();
}

void View::updateConstraintsIfNeeded() {
  // Subviews are updated before this view.
  auto subs = liveSubviews();
  for (auto& s : subs) s->updateConstraintsIfNeeded();
  if (needsUpdateConstraints_) {
    needsUpdateConstraints_ = false;
    updateConstraints();
  }
}

void View::layoutIfNeeded() {
  auto keep = shared_from_this();
  willAccessSubviews();
  // Order: constraint updates, then layoutSubviews, then the constraint solve (which may override
  // frames set by layoutSubviews), with the view controller's hooks around both. After that the
  // subviews go, over a copy of the list.
  if (needsUpdateConstraints_) updateConstraintsIfNeeded();
  if (needsLayout_) {
    needsLayout_ = false;
    auto vc = viewController_.lock();
    if (vc) vc->viewWillLayoutSubviews();
    layoutSubviews();
    if (!constraints_.empty()) SolveConstraints(*this, constraints_);
    if (vc) vc->viewDidLayoutSubviews();
  }
  auto subs = liveSubviews();
  for (auto& s : subs) s->layoutIfNeeded();
}

void View::invalidateIntrinsicContentSize() {
  // Only a view that constraints place takes its size from its content; the constraints that
  // place it are installed on its superview (or on itself for its own size).
  if (translatesMask_) return;
  setNeedsLayout();
  if (auto s = superview()) s->setNeedsLayout();
}

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  // The frame's origin stays; with a transform, that is the origin of the bounding box.
  setFrame({f.origin, s});
}

// Hidden views, views with alpha under 0.01, and views with interaction off take no touches, and
// neither do their subviews.
bool View::acceptsTouches() const { return !hidden_ && alpha_ >= 0.01 && userInteractionEnabled_; }

bool View::pointInside(const Point& p) const { return bounds_.contains(p); }

std::shared_ptr<View> View::hitTest(const Point& p) {
  // A point outside this view's bounds reaches none of its subviews, even ones drawn outside it.
  if (!acceptsTouches() || !pointInside(p)) return nullptr;
  willAccessSubviews();
  auto& live = liveSubviews();
  // The last subview is the front-most, so subviews are tried front to back; when none is hit,
  // this view takes the touch.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    auto& s = *it;
    Point q = s->convertPointFrom(p, this);
    if (auto hit = s->hitTest(q)) return hit;
  }
  return shared_from_this();
}

// Untaken touches go up the view tree.
void View::touchesBegan(const Touches& t) {
  if (auto s = superview()) s->touchesBegan(t);
}
void View::touchesMoved(const Touches& t) {
  if (auto s = superview()) s->touchesMoved(t);
}
void View::touchesEnded(const Touches& t) {
  if (auto s = superview()) s->touchesEnded(t);
}
void View::touchesCancelled(const Touches& t) {
  if (auto s = superview()) s->touchesCancelled(t);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  // Adding a recognizer a second time does nothing; one attached to another view is moved from it
  // first.
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), g) !=
      gestureRecognizers_.end())
    return;
  if (auto old = g->view()) old->removeGestureRecognizer(g.get());
  gestureRecognizers_.push_back(g);
  g->attach(weak_from_this());
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                         [&](const std::shared_ptr<GestureRecognizer>& e) { return e.get() == g; });
  if (it == gestureRecognizers_.end()) return;
  // Holds the recognizer while detaching it, since erasing it may drop its last owner.
  auto keep = *it;
  gestureRecognizers_.erase(it);
  keep->attach({});
}

namespace {
std::weak_ptr<View>& FirstResponderSlot() {
  struct Tag;
  // One first responder for all views, held weakly so it does not keep a view alive.
  return PlatformValue<Tag, std::weak_ptr<View>>();
}
}  // namespace

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  auto current = FirstResponderSlot().lock();
  if (current.get() == this) return true;
  // When the current responder refuses to resign, this view does not become first responder.
  if (current && !current->resignFirstResponder()) return false;
  FirstResponderSlot() = weak_from_this();
  markDisplayChanged();
  return true;
}

bool View::resignFirstResponder() {
  // The base version always agrees, and clears the slot only when it holds this view.
  if (FirstResponderSlot().lock().get() == this) FirstResponderSlot().reset();
  return true;
}

bool View::isFirstResponder() const { return FirstResponderSlot().lock().get() == this; }

std::shared_ptr<View> View::currentFirstResponder() { return FirstResponderSlot().lock(); }

bool View::endEditing(bool force) {
  auto fr = FirstResponderSlot().lock();
  // Only a responder inside this view's subtree, this view included, is asked to resign. With
  // `force`, a refusal still clears the slot.
  if (!fr || !fr->isDescendantOf(this)) return true;
  bool ok = fr->resignFirstResponder();
  if (!ok && force) {
    FirstResponderSlot().reset();
    ok = true;
  }
  return ok;
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
  animate(duration, 0, AnimationOptionNone, animations, std::move(completion));
}

void View::animate(double duration, double delay, unsigned options,
                   const std::function<void()>& animations, std::function<void(bool)> completion) {
  // Negative values count as zero. With a zero duration the block runs directly, with nothing
  // captured or animated.
  if (duration < 0) duration = 0;
  if (delay < 0) delay = 0;
  if (animations) {
    if (duration > 0) {
      CaptureFrame frame;
      gCaptureStack.push_back(&frame);
      try {
        animations();
      } catch (...) {
        gCaptureStack.pop_back();
        throw;
      }
      gCaptureStack.pop_back();
      const double start = LoopNow() + delay;
      // Keeps bits 16 and 17 of the options, the value Ease compares against the curve options.
      const unsigned curve = options & (3u << 16);
      for (auto& e : frame.entries) {
        auto v = e.view.lock();
        if (!v) continue;
        // Any earlier animation is reset first, so presentation() here gives the new model values
        // to compare against the captured state.
        v->animation_.reset();
        if (SamePresentation(e.from, v->presentation())) continue;
        v->animation_ = std::make_shared<Animation>(
            Animation{e.from, start, duration, curve, (options & AnimationOptionRepeat) != 0,
                      (options & AnimationOptionAutoreverse) != 0});
        AnimatingViews().push_back(v);
        markDisplayChanged();
      }
    } else {
      animations();
    }
  }
  if (!completion) return;
  // The completion runs at once only when there is nothing to wait for; it always receives true.
  if (duration + delay <= 0) {
    completion(true);
    return;
  }
  // A repeating animation never calls its completion; an autoreversing one finishes after twice
  // its duration.
  if (options & AnimationOptionRepeat) return;
  if (options & AnimationOptionAutoreverse) duration *= 2;
  Timer::schedule(duration + delay, false, [c = std::move(completion)] { c(true); });
}

}  // namespace platform
