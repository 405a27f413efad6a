/*
 * Draws plain or attributed text in a style whose colour follows the highlighted and enabled
 * state, and measures that text for layout. drawRect asks textRectForBounds for a vertically
 * centred block of the measured height and hands it to drawTextInRect, which may shrink the font,
 * draw a shadow and then the text. Setters that can change the measured size also invalidate the
 * intrinsic content size; the others only request redisplay.
 */
#include "Platform/ui/label.h"

#include <algorithm>
#include <cmath>

#include "Platform/graphics/drawing_context.h"

namespace platform {

Label::Label() : Label(Rect{}) {}

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
  // The style's line break is set to TruncateTail here, whatever TextStyle starts with.
  style_.lineBreak = LineBreakMode::TruncateTail;
}

void Label::setText(std::string text) {
  // A label holding attributed text counts as changed even when the text is equal, because
  // dropping the attributes can change the measured size.
  const bool changed = text != text_ || attributedText_;
  text_ = std::move(text);
  attributedText_.reset();
  setNeedsDisplay();
  if (changed) invalidateIntrinsicContentSize();
}
void Label::setAttributedText(std::optional<AttributedString> text) {
  attributedText_ = std::move(text);
  // text_ mirrors the attributed string's characters so that text(), the empty check and the
  // shrink loop see the same text; clearing the attributed text empties text_.
  text_ = attributedText_ ? attributedText_->string() : std::string();
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}
void Label::setFont(Font f) {
  style_.font = f;
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}
void Label::setTextColor(Color c) {
  style_.color = c;
  setNeedsDisplay();
}
void Label::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}
void Label::setEnabled(bool e) {
  enabled_ = e;
  setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
  style_.alignment = a;
  setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreakMode m) {
  style_.lineBreak = m;
  setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
  // Negative counts become 0, the as-many-lines-as-needed setting.
  style_.numberOfLines = std::max(0, n);
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}

TextStyle Label::effectiveStyle() const {
  TextStyle s = style_;
  if (highlighted_ && highlightedTextColor_) s.color = *highlightedTextColor_;
  // Disabled text is drawn at half its alpha, applied after any highlighted colour.
  if (!enabled_) s.color = s.color.withAlpha(s.color.a * 0.5);
  return s;
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const {
  TextStyle s = effectiveStyle();
  s.numberOfLines = numberOfLines;
  Size size = attributedText_ ? MeasureText(*attributedText_, s, bounds.width())
                              : MeasureText(text_, s, bounds.width());
  // Height is capped at the bounds' height, so overflowing text gets a rect starting at
  // bounds.y(); shorter text is centred, e.g. 20 high in 50 gives y + 15.
  double h = std::min(size.height, bounds.height());
  double w = std::min(size.width, bounds.width());
  // The text block is centred vertically; horizontally it spans the width (alignment inside).
  (void)w;
  return {bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h};
}

void Label::drawTextInRect(DrawingContext& ctx, const Rect& rect) {
  if (text_.empty()) return;
  TextStyle s = effectiveStyle();
  if (adjustsFontSize_ && s.numberOfLines == 1) {
    // Shrinks the font (down to the minimum scale) until the line fits the width.
    double minSize = s.font.pointSize * (minimumScaleFactor_ > 0 ? minimumScaleFactor_ : 0.5);
    TextStyle probe = s;
    probe.lineBreak = LineBreakMode::Clip;
    // The line is measured at width 0, as sizeThatFits does for one line, and with Clip, then
    // compared against the rect's width.
    while (probe.font.pointSize > minSize && MeasureText(text_, probe, 0).width > rect.width())
      probe.font.pointSize = std::max(minSize, probe.font.pointSize - 0.5);
    s.font = probe.font;
  }
  // save and restore keep the text mode change local to this call.
  ctx.save();
  ctx.setTextMode(drawingMode_ == TextDrawingMode::Stroke ? TextMode::Stroke : TextMode::Fill);
  // Shadows are drawn only in fill mode, and first, offset by shadowOffset_ (default 0, -1), so
  // the text paints over them.
  if (shadowColor_ && drawingMode_ == TextDrawingMode::Fill) {
    TextStyle sh = s;
    sh.color = *shadowColor_;
    ctx.drawText(text_, rect.offsetBy(shadowOffset_.width, shadowOffset_.height), sh);
  }
  if (attributedText_)
    ctx.drawText(*attributedText_, rect, s);
  else
    ctx.drawText(text_, rect, s);
  ctx.restore();
}

void Label::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  drawTextInRect(ctx, textRectForBounds(b, numberOfLines()));
}

Size Label::sizeThatFits(const Size& size) const {
  double limit = size.width > 0 ? size.width : 0;
  // Single-line labels are measured without a width limit; for other labels a non-positive width
  // is also passed as 0.
  if (numberOfLines() == 1) limit = 0;
  if (attributedText_) return MeasureText(*attributedText_, effectiveStyle(), limit);
  return MeasureText(text_, effectiveStyle(), limit);
}

Size Label::intrinsicContentSize() const {
  // Multi-line labels are measured at preferredMaxLayoutWidth_; its default 0 is the same limit
  // used for single-line labels.
  double limit = numberOfLines() == 1 ? 0 : preferredMaxLayoutWidth_;
  if (attributedText_) return MeasureText(*attributedText_, effectiveStyle(), limit);
  return MeasureText(text_, effectiveStyle(), limit);
}

}  // namespace platform
