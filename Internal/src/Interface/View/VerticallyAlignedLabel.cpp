/*
 * Moves a label's text vertically. The base label's text rect keeps its size and only its y
 * changes, and drawing uses that rect. Alignment set in code or from a nib takes effect at the
 * next draw.
 */
#include "Interface/View/VerticallyAlignedLabel.h"

void VerticallyAlignedLabel::setVerticalAlignment(int alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

platform::Rect VerticallyAlignedLabel::textRectForBounds(const platform::Rect& bounds,
                                                         int numberOfLines) const {
  platform::Rect r = platform::Label::textRectForBounds(bounds, numberOfLines);
  switch (verticalAlignment_) {
    case kTop:
      r.origin.y = bounds.y();
      break;
    case kBottom:
      // Example: bounds y 0 and height 40 with text 18 high give y 22 at the bottom, and 11 in the
      // middle.
      r.origin.y = bounds.y() + bounds.height() - r.height();
      break;
    default:
      r.origin.y = bounds.y() + (bounds.height() - r.height()) * 0.5;
      break;
  }
  return r;
}

void VerticallyAlignedLabel::drawTextInRect(platform::DrawingContext& ctx,
                                            const platform::Rect& rect) {
  platform::Label::drawTextInRect(ctx, textRectForBounds(rect, numberOfLines()));
}

bool VerticallyAlignedLabel::setValueForKey(const std::string& key,
                                            const platform::NibValue& value) {
  if (key == "verticalAlignment") {
    // A value with no number becomes 0, which draws as middle.
    setVerticalAlignment(static_cast<int>(value.asNumber().value_or(0)));
    return true;
  }
  return platform::Label::setValueForKey(key, value);
}
