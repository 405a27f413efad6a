/*
 * Draws a badge as a pill inset 2 × scale from its bounds, filled with the inset colour,
 * optionally overlaid with a white gradient on its top half and stroked with a frame, with the
 * text centred in it. The constructor sizes the frame from sizeThatFits. The setters only mark the
 * badge for redraw and leave its size alone; autoBadgeSizeWithString is the call that refits the
 * frame to new text.
 */
#include "Platform/ui/readymade_badge.h"

#include <algorithm>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/text.h"

namespace platform {

// ---------------------------------------------------------------- BadgeView

BadgeView::BadgeView(std::string text, Color textColor, Color insetColor, bool frame,
                     Color frameColor, double scale, bool shining)
    : View(Rect{}),
      text_(std::move(text)),
      textColor_(textColor),
      insetColor_(insetColor),
      frame_(frame),
      frameColor_(frameColor),
      scale_(scale),
      shining_(shining) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  Size s = sizeThatFits({});
  setFrame({0, 0, s.width, s.height});
}

void BadgeView::setBadgeText(std::string t) {
  text_ = std::move(t);
  setNeedsDisplay();
}
void BadgeView::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}
void BadgeView::setInsetColor(Color c) {
  insetColor_ = c;
  setNeedsDisplay();
}
void BadgeView::setHasFrame(bool f) {
  frame_ = f;
  setNeedsDisplay();
}
void BadgeView::setFrameColor(Color c) {
  frameColor_ = c;
  setNeedsDisplay();
}
void BadgeView::setScaleFactor(double s) {
  // A zero or negative scale falls back to 1, which keeps the font and all sizes positive.
  scale_ = s > 0 ? s : 1;
  setNeedsDisplay();
}
void BadgeView::setShining(bool s) {
  shining_ = s;
  setNeedsDisplay();
}

Size BadgeView::sizeThatFits(const Size&) const {
  TextStyle s;
  s.font = Font::boldSystemFont(12 * scale_);
  // Empty text is measured as "0", so an empty badge keeps the width of a one-digit one.
  Size t = MeasureText(text_.empty() ? "0" : text_, s, 0);
  double h = 25 * scale_;
  // Height is 25 × scale; width is the text plus 14 × scale of padding, but never less than the
  // height, so short text gives a circle. At scale 1, text 6 wide gives 25 by 25 and text 30 wide
  // gives 44 by 25.
  return {std::max(h, t.width + 14 * scale_), h};
}

void BadgeView::autoBadgeSizeWithString(const std::string& text) {
  text_ = text;
  Size s = sizeThatFits({});
  Rect f = frame();
  setFrame({f.origin, s});
  setNeedsDisplay();
}

void BadgeView::drawRect(DrawingContext& ctx, const Rect& rect) {
  // The inset leaves room for the half of the 2 × scale frame stroke that lies outside the path.
  Rect b = bounds().insetBy(2 * scale_, 2 * scale_);
  // A radius of half the height gives fully round ends.
  double r = b.height() / 2;
  ctx.setFillColor(insetColor_);
  ctx.beginPath();
  ctx.addRoundedRect(b, r);
  ctx.fillPath();
  if (shining_) {
    // The save/restore pair stops the clip to the pill from affecting the frame and text drawn
    // afterwards.
    ctx.save();
    ctx.beginPath();
    ctx.addRoundedRect(b, r);
    ctx.clip();
    ctx.fillLinearGradient({b.x(), b.y(), b.width(), b.height() / 2}, Color(1, 1, 1, 0.6),
                           Color(1, 1, 1, 0.1));
    ctx.restore();
  }
  if (frame_) {
    ctx.setStrokeColor(frameColor_);
    ctx.setLineWidth(2 * scale_);
    ctx.beginPath();
    ctx.addRoundedRect(b, r);
    ctx.strokePath();
  }
  TextStyle s;
  s.font = Font::boldSystemFont(12 * scale_);
  s.color = textColor_;
  s.alignment = TextAlignment::Center;
  Size t = MeasureText(text_, s, 0);
  // The text is centred vertically by placing its measured height around the pill's midY.
  ctx.drawText(text_, Rect{b.x(), b.midY() - t.height / 2, b.width(), t.height}, s);
}

}  // namespace platform
