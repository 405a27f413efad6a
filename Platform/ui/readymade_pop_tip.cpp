/*
 * Sizes a tip bubble from its message and optional bold title, wrapped at 240 points and padded by
 * 10. It places the bubble above or below a target view inside a container, then draws the rounded
 * bubble, a triangular pointer toward the target and the centred text. Placement sets pointsUp_
 * and pointerTip_, which drawRect reads, so presenting must come before drawing. Dismissal removes
 * the tip from its superview. It happens on a tap, which also tells the delegate, or from a timer
 * whose callback is wrapped by token_.
 */
#include "Platform/ui/readymade_pop_tip.h"

#include <algorithm>

#include "Platform/base/run_loop.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/application.h"
#include "Platform/ui/window.h"

namespace platform {

namespace {
constexpr double kPointer = 10;
constexpr double kPad = 10;
constexpr double kMaxWidth = 240;
}  // namespace

PopTipView::PopTipView(std::string message, std::optional<std::string> title)
    : View(Rect{}), message_(std::move(message)), title_(std::move(title)) {
  setOpaque(false);
}

PopTipView::~PopTipView() {
  // Invalidating the timer keeps its callback, which captures this, from running after the tip is
  // gone.
  if (dismissTimer_) dismissTimer_->invalidate();
}

void PopTipView::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}

void PopTipView::setBubbleColor(Color c) {
  bubbleColor_ = c;
  setNeedsDisplay();
}

void PopTipView::presentPointingAtView(const std::shared_ptr<View>& target,
                                       const std::shared_ptr<View>& container, bool animated) {
  if (!target || !container) return;
  TextStyle style;
  style.font = font_;
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  Size text = MeasureText(message_, style, kMaxWidth);
  double titleH = 0;
  if (title_) {
    TextStyle ts = style;
    ts.font = Font::boldSystemFont(font_.pointSize);
    titleH = MeasureText(*title_, ts, kMaxWidth).height;
    // The bubble is as wide as the wider of message and title, and the title's height adds to the
    // message's.
    text.width = std::max(text.width, MeasureText(*title_, ts, kMaxWidth).width);
  }
  // E.g. a message measuring 100 by 34 with no title gives a 120 by 54 bubble; the view is another
  // 10 points taller for the pointer.
  double w = text.width + 2 * kPad, h = text.height + titleH + 2 * kPad;
  // The target's frame in the container's coordinates.
  Rect t = container->convertRectFrom(target->bounds(), target.get());
  Rect c = container->bounds();
  // Room on each side counts the pointer and is checked against the container's bounds.
  bool roomBelow = t.maxY() + kPointer + h <= c.maxY();
  bool roomAbove = t.minY() - kPointer - h >= c.minY();
  switch (preferred_) {
    case PointDirection::Up:
      // Up and Any choose alike: point up (bubble below the target) when there is room below, or
      // when there is room on neither side.
      pointsUp_ = roomBelow || !roomAbove;
      break;
    case PointDirection::Down:
      // Down points down (bubble above) when there is room above or no room below; pointsUp_ is
      // true only with room below and none above.
      pointsUp_ = !(roomAbove || !roomBelow);
      break;
    case PointDirection::Any:
      pointsUp_ = roomBelow || !roomAbove;
      break;
  }
  // Keeps the bubble 4 points inside the container's sides. The max stops the upper bound falling
  // below the lower one when the bubble is wider than the container, which then pins it to the
  // left edge.
  double x = std::clamp(t.midX() - w / 2, c.minX() + 4, std::max(c.minX() + 4, c.maxX() - 4 - w));
  // Pointing up, the view starts at the target's bottom with the pointer in its top 10 points;
  // pointing down, it ends at the target's top.
  double y = pointsUp_ ? t.maxY() : t.minY() - h - kPointer;
  setFrame({x, y, w, h + kPointer});
  // The tip's x is the target's centre relative to the view; drawRect clamps it to 10 points from
  // each side.
  pointerTip_ = {t.midX() - x, pointsUp_ ? 0.0 : h + kPointer};
  // shared_from_this requires the tip to be held by a shared_ptr already.
  container->addSubview(shared_from_this());
  setNeedsDisplay();
}

bool PopTipView::presentPointingAtBarButtonItem(const std::shared_ptr<BarButtonItem>& item,
                                                bool animated) {
  auto v = item ? item->view() : nullptr;
  auto w = v ? v->window() : nullptr;
  if (!w) return false;
  auto top = w->topViewController();
  // The tip shows in the top view controller's view when that view is loaded, and otherwise in the
  // window itself.
  auto container = top && top->isViewLoaded() ? top->view() : std::static_pointer_cast<View>(w);
  presentPointingAtView(v, container, animated);
  return true;
}

void PopTipView::dismissAnimated(bool animated) {
  if (dismissTimer_) {
    dismissTimer_->invalidate();
    dismissTimer_.reset();
  }
  removeFromSuperview();
}

void PopTipView::autoDismissAnimated(bool animated, double seconds) {
  if (dismissTimer_) dismissTimer_->invalidate();
  // A new call replaces any pending timer, so only the last delay counts.
  dismissTimer_ = Timer::schedule(seconds, false, token_.wrap([this, animated] {
    dismissTimer_.reset();
    // Keeps the tip alive while dismissAnimated removes it from its superview, which may drop its
    // last other owner.
    auto keep = shared_from_this();
    dismissAnimated(animated);
  }));
}

void PopTipView::touchesEnded(const Touches& t) {
  if (disableTapToDismiss_) return;
  auto keep = shared_from_this();
  dismissAnimated(true);
  if (auto d = delegate_.lock()) d->popTipViewWasDismissedByUser(*this);
}

void PopTipView::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  // The bubble takes the view minus the 10-point pointer strip, which lies at the top when
  // pointing up and at the bottom when pointing down.
  Rect bubble = pointsUp_ ? Rect{0, kPointer, b.width(), b.height() - kPointer}
                          : Rect{0, 0, b.width(), b.height() - kPointer};
  ctx.setFillColor(bubbleColor_);
  ctx.beginPath();
  ctx.addRoundedRect(bubble, 8);
  ctx.fillPath();
  // The clamp keeps the pointer's 20-point base inside the view.
  double px = std::clamp(pointerTip_.x, 10.0, std::max(10.0, b.width() - 10));
  ctx.beginPath();
  if (pointsUp_) {
    ctx.moveTo(px - kPointer, kPointer);
    ctx.lineTo(px, 0);
    ctx.lineTo(px + kPointer, kPointer);
  } else {
    ctx.moveTo(px - kPointer, b.height() - kPointer);
    ctx.lineTo(px, b.height());
    ctx.lineTo(px + kPointer, b.height() - kPointer);
  }
  ctx.closePath();
  ctx.fillPath();
  TextStyle style;
  style.font = font_;
  style.color = textColor_;
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  style.alignment = TextAlignment::Center;
  double y = bubble.y() + kPad;
  if (title_) {
    TextStyle ts = style;
    ts.font = Font::boldSystemFont(font_.pointSize);
    // The height that drawText returns moves the message below the title.
    y += ctx.drawText(*title_, Rect{kPad, y, bubble.width() - 2 * kPad, 0}, ts).height;
  }
  ctx.drawText(message_, Rect{kPad, y, bubble.width() - 2 * kPad, 0}, style);
}

}  // namespace platform
