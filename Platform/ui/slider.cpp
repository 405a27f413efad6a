/*
 * Implements four controls that keep their state in plain fields and paint it in drawRect. The
 * slider maps its value to the thumb's x and back through one shared measure, the bounds' width
 * less the thumb's, so thumbRect and valueAtX agree. Touches arrive as begin, continue and end
 * tracking, and value-changed goes out either on every move or once at release. The switch flips
 * on a release near it, the activity indicator paints twelve fading spokes, and the page control
 * steps one page per tap.
 */
#include "Platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "Platform/base/context.h"
#include "Platform/graphics/drawing_context.h"

namespace platform {

// ---------------------------------------------------------------- Slider

Slider::Slider() : Slider(Rect{}) {}
Slider::Slider(const Rect& frame) : Control(frame) {}

// A NaN or infinite value becomes the minimum. Clamping against max(min_, max_) keeps std::clamp's
// low bound at or below its high bound.
void Slider::setValue(double v, bool animated) {
  if (!std::isfinite(v)) v = min_;
  value_ = std::clamp(v, min_, std::max(min_, max_));
  setNeedsDisplay();
}

// Raising the minimum past the maximum drags the maximum up with it, then the value is clamped
// again; e.g. range 0..1 at 0.4, setMinimumValue(5) leaves range 5..5 and value 5.
void Slider::setMinimumValue(double v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  setValue(value_);
}

// Lowering the maximum below the minimum pulls the minimum down with it, then the value is clamped
// into the new range.
void Slider::setMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}

void Slider::setMinimumTrackTintColor(std::optional<Color> c) {
  minTrack_ = c;
  setNeedsDisplay();
}
void Slider::setMaximumTrackTintColor(std::optional<Color> c) {
  maxTrack_ = c;
  setNeedsDisplay();
}
void Slider::setThumbTintColor(std::optional<Color> c) {
  thumbTint_ = c;
  setNeedsDisplay();
}

// A null image removes that state's entry, so the state falls back to the normal-state image when
// drawn.
void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    thumbImages_[state] = std::move(image);
  else
    thumbImages_.erase(state);
  setNeedsDisplay();
}

// Falls back to the normal-state image, then to null, which makes drawRect paint the default round
// thumb.
std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const {
  auto it = thumbImages_.find(state);
  if (it == thumbImages_.end()) it = thumbImages_.find(ControlStateNormal);
  return it == thumbImages_.end() ? nullptr : it->second;
}

// thumbRect and valueAtX both depend on this size, so changing a thumb image moves the
// value-to-position mapping.
Size Slider::thumbSize() const {
  if (auto img = currentThumbImage()) return img->size();
  return {28, 28};
}

Rect Slider::trackRectForBounds(const Rect& b) const { return {b.x(), b.midY() - 1, b.width(), 2}; }

// The thumb's left edge moves over the width less the thumb's; e.g. 200 wide, 28-point thumb,
// value 0.5 in 0..1 gives x 86, thumb 86 to 114, centre 100. An empty range keeps the thumb at the
// left.
Rect Slider::thumbRect() const {
  Rect b = bounds();
  Size t = thumbSize();
  double range = max_ - min_;
  double frac = range > 0 ? (value_ - min_) / range : 0;
  double x = b.x() + frac * std::max(0.0, b.width() - t.width);
  return {x, b.midY() - t.height / 2, t.width, t.height};
}

// Inverse of thumbRect: x is measured from half a thumb in and divided by the usable width, at
// least 1 so it never divides by zero. With 200 wide and a 28 thumb, x 100 gives (100 - 14) / 172
// = 0.5; points beyond either end clamp to the minimum or maximum.
double Slider::valueAtX(double x) const {
  Rect b = bounds();
  double tw = thumbSize().width;
  double usable = std::max(1.0, b.width() - tw);
  double frac = std::clamp((x - b.x() - tw / 2) / usable, 0.0, 1.0);
  return min_ + frac * (max_ - min_);
}

// Disabled sliders ignore it; when enabled it sends value-changed even if the value did not
// change.
void Slider::slideTo(double v) {
  if (!isEnabled()) return;
  setValue(v);
  sendActionsForControlEvents(ControlEventValueChanged);
}

// Reset for each touch so a pending change from an earlier drag is not reported again.
bool Slider::beginTracking(const Touch& t) {
  changedWhileTracking_ = false;
  return true;
}

// In continuous mode each move sends value-changed; otherwise the flag is set even if the value
// stayed put, so endTracking sends once.
bool Slider::continueTracking(const Touch& t) {
  setValue(valueAtX(t.locationInView(this).x));
  if (continuous_)
    sendActionsForControlEvents(ControlEventValueChanged);
  else
    changedWhileTracking_ = true;
  return true;
}

// The release point sets the final value; it notifies when a non-continuous drag moved or the
// released value differs, so a plain tap elsewhere on the track jumps there and sends.
void Slider::endTracking(const Touch& t) {
  Point p = t.locationInView(this);
  double v = valueAtX(p.x);
  bool moved = changedWhileTracking_ || v != value_;
  setValue(v);
  if (moved) sendActionsForControlEvents(ControlEventValueChanged);
}

// The track splits at the thumb's centre: the left part in the minimum tint (the control's
// tintColor by default), the right in the maximum tint. Everything is drawn at half alpha when
// disabled, and save/restore keeps alpha and colours from reaching later drawing.
void Slider::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect track = trackRectForBounds(bounds());
  Rect thumb = thumbRect();
  double split = thumb.midX();
  double a = isEnabled() ? 1 : 0.5;
  ctx.save();
  ctx.setAlpha(a);
  ctx.setFillColor(minTrack_.value_or(tintColor()));
  ctx.beginPath();
  ctx.addRoundedRect({track.x(), track.y(), std::max(0.0, split - track.x()), track.height()}, 1);
  ctx.fillPath();
  ctx.setFillColor(maxTrack_.value_or(Color::white(0.72)));
  ctx.beginPath();
  ctx.addRoundedRect({split, track.y(), std::max(0.0, track.maxX() - split), track.height()}, 1);
  ctx.fillPath();
  // An image is drawn as is in the thumb rectangle; otherwise a faint shadow one point lower, a
  // filled circle and a thin outline.
  if (auto img = currentThumbImage()) {
    ctx.drawImage(*img, thumb);
  } else {
    ctx.setFillColor(Color(0, 0, 0, 0.15));
    ctx.fillEllipse(thumb.offsetBy(0, 1));
    ctx.setFillColor(thumbTint_.value_or(Color::white()));
    ctx.fillEllipse(thumb);
    ctx.setStrokeColor(Color::white(0.8));
    ctx.setLineWidth(0.5);
    ctx.strokeEllipse(thumb);
  }
  ctx.restore();
}

// At least 118 wide; 31 high, or the thumb's height if that is taller.
Size Slider::sizeThatFits(const Size& size) const {
  return {std::max(size.width, 118.0), std::max(31.0, thumbSize().height)};
}

// ---------------------------------------------------------------- Switch

Switch::Switch() : Switch(Rect{0, 0, 51, 31}) {}
// The frame's size is discarded for 51 by 31, the fixed rectangle drawRect paints.
Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, Size{51, 31}}) {}

void Switch::setOn(bool on, bool animated) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> c) {
  onTint_ = c;
  setNeedsDisplay();
}

// The switch flips only when the finger lifts inside the bounds widened by touchSlop on every
// side; lifting farther away leaves it and sends nothing.
void Switch::endTracking(const Touch& t) {
  if (!bounds().insetBy(-touchSlop(), -touchSlop()).contains(t.locationInView(this))) return;
  setOn(!on_, true);
  sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b{0, 0, 51, 31};
  ctx.save();
  ctx.setAlpha(isEnabled() ? 1 : 0.5);
  ctx.beginPath();
  ctx.addRoundedRect(b, 15.5);
  ctx.setFillColor(on_ ? onTint_.value_or(Color::rgb255(76, 217, 100)) : Color::white());
  ctx.fillPath();
  if (!on_) {
    ctx.beginPath();
    ctx.addRoundedRect(b.insetBy(0.75, 0.75), 15);
    ctx.setStrokeColor(Color::white(0.9));
    ctx.setLineWidth(1.5);
    ctx.strokePath();
  }
  // A 28-point knob sits at x 2 when off and x 21 when on, leaving 2 points to the right edge of
  // the 51-wide track.
  Rect knob = on_ ? Rect{21, 1.5, 28, 28} : Rect{2, 1.5, 28, 28};
  ctx.setFillColor(Color(0, 0, 0, 0.15));
  ctx.fillEllipse(knob.offsetBy(0, 1));
  ctx.setFillColor(Color::white());
  ctx.fillEllipse(knob);
  ctx.restore();
}

// ---------------------------------------------------------------- ActivityIndicatorView

ActivityIndicatorView::ActivityIndicatorView(Style style) : ActivityIndicatorView(Rect{}, style) {
  // Sizes itself from the style: 37 square for WhiteLarge, 20 otherwise.
  Size s = sizeThatFits({});
  setFrame({0, 0, s.width, s.height});
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame, Style style)
    : View(frame), style_(style) {
  // Starts hidden and ignores touches; startAnimating shows it.
  setUserInteractionEnabled(false);
  setOpaque(false);
  setHidden(true);
}

void ActivityIndicatorView::setStyle(Style s) {
  style_ = s;
  setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::optional<Color> c) {
  color_ = c;
  setNeedsDisplay();
}

// While animating, visibility is left alone; the flag then acts at stopAnimating.
void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(const Size&) const {
  return style_ == Style::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  Size s = sizeThatFits({});
  double r = std::min(s.width, s.height) / 2;
  Color c = color_.value_or(style_ == Style::Gray ? Color::gray() : Color::white());
  ctx.save();
  ctx.setLineCap(LineCap::Round);
  ctx.setLineWidth(style_ == Style::WhiteLarge ? 3.5 : 2);
  // Twelve spokes at 30-degree steps run from half to nine tenths of the radius, which comes from
  // the style's size, not the bounds. Spoke i takes 0.25 + 0.75 * i / 11 of the colour's alpha: a
  // quarter at i 0, full at i 11.
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    ctx.setStrokeColor(c.withAlpha(c.a * (0.25 + 0.75 * i / 11.0)));
    ctx.beginPath();
    ctx.moveTo(b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
    ctx.lineTo(b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
    ctx.strokePath();
  }
  ctx.restore();
}

// ---------------------------------------------------------------- PageControl

PageControl::Appearance& PageControl::appearance() {
  // The one Appearance all page controls read, held by PlatformValue under a tag type declared
  // only here.
  struct Tag;
  return PlatformValue<Tag, Appearance>();
}

void PageControl::resetAppearance() { appearance() = Appearance{}; }

PageControl::PageControl() : PageControl(Rect{}) {}
PageControl::PageControl(const Rect& frame) : Control(frame) {
  // Only the background colour is copied at construction, so later appearance changes miss
  // existing controls; the tint colours are read from it on each call instead.
  if (auto bg = appearance().backgroundColor) setBackgroundColor(*bg);
}

// Negative counts become 0, and the current page is clamped to the last page, or to 0 when there
// are none.
void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::setCurrentPage(int p) {
  current_ = std::clamp(p, 0, std::max(0, pages_ - 1));
  setNeedsDisplay();
}

Color PageControl::pageIndicatorTintColor() const {
  if (pageTint_) return *pageTint_;
  return appearance().pageIndicatorTintColor.value_or(Color::white(1, 0.2));
}

Color PageControl::currentPageIndicatorTintColor() const {
  if (currentTint_) return *currentTint_;
  return appearance().currentPageIndicatorTintColor.value_or(Color::white());
}

Size PageControl::sizeThatFits(const Size&) const { return {std::max(0, pages_) * 16.0, 37}; }

// The tap is compared with the control's horizontal middle, not the current dot. On the first or
// last page the clamp keeps the page, so no event goes out.
void PageControl::endTracking(const Touch& t) {
  Point p = t.locationInView(this);
  int before = current_;
  if (p.x < bounds().midX())
    setCurrentPage(current_ - 1);
  else
    setCurrentPage(current_ + 1);
  if (current_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (pages_ == 0 || (pages_ == 1 && hidesForSinglePage_)) return;
  Rect b = bounds();
  // Seven-point dots 16 apart leave 9-point gaps, so the row is 16 per page less one gap; 3 pages
  // are 39 wide, starting 19.5 left of centre.
  double total = pages_ * 16.0 - 9;
  double x = b.midX() - total / 2;
  for (int i = 0; i < pages_; ++i) {
    ctx.setFillColor(i == current_ ? currentPageIndicatorTintColor() : pageIndicatorTintColor());
    ctx.fillEllipse({x + i * 16.0, b.midY() - 3.5, 7, 7});
  }
}

}  // namespace platform
