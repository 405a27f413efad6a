/*
 * Draws the label's text twice in an inset rect: first a stroke pass in OutlineColor at
 * OutlineWidth, then a normal fill pass over it. Both properties can be set from the nib by key.
 */
#include "Interface/View/UIOutlineLabel.h"

#include "Platform/graphics/drawing_context.h"

void UIOutlineLabel::drawTextInRect(platform::DrawingContext& ctx, const platform::Rect& rect) {
  const platform::Rect inset = rect.insetBy(OutlineWidth, OutlineWidth);
  const platform::Color saved = textColor();
  ctx.save();
  ctx.setLineWidth(OutlineWidth);
  ctx.setLineJoin(platform::LineJoin::Round);
  setTextDrawingMode(platform::TextDrawingMode::Stroke);
  // Without an OutlineColor, the stroke pass draws in clear.
  setTextColor(OutlineColor.value_or(platform::Color::clear()));
  platform::Label::drawTextInRect(ctx, inset);
  setTextDrawingMode(platform::TextDrawingMode::Fill);
  // The saved text color is restored before the fill pass, so the label keeps its own color
  // afterwards.
  setTextColor(saved);
  platform::Label::drawTextInRect(ctx, inset);
  ctx.restore();
}

bool UIOutlineLabel::setValueForKey(const std::string& key, const platform::NibValue& value) {
  if (key == "OutlineColor") {
    OutlineColor = value.asColor();
    return true;
  }
  if (key == "OutlineWidth") {
    // A value that is not a number sets the width to 0.
    OutlineWidth = value.asNumber().value_or(0);
    return true;
  }
  return platform::Label::setValueForKey(key, value);
}
