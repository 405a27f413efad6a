#pragma once
// A read-only text view: one or more lines of text in a font and colour, aligned and broken into
// lines, drawn vertically centred in the bounds.
#include <optional>
#include <string>

#include "Platform/graphics/text.h"
#include "Platform/ui/view.h"

namespace platform {

enum class TextDrawingMode { Fill, Stroke };

class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);

  const std::string& text() const { return text_; }
  virtual void setText(std::string text);
  // Styled text; setting it replaces the text (and setText drops it).
  const std::optional<AttributedString>& attributedText() const { return attributedText_; }
  virtual void setAttributedText(std::optional<AttributedString> text);
  Font font() const { return style_.font; }
  void setFont(Font f);
  Color textColor() const { return style_.color; }
  void setTextColor(Color c);
  std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = c; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  TextAlignment textAlignment() const { return style_.alignment; }
  void setTextAlignment(TextAlignment a);
  LineBreakMode lineBreakMode() const { return style_.lineBreak; }
  void setLineBreakMode(LineBreakMode m);
  // 0: as many lines as needed.
  int numberOfLines() const { return style_.numberOfLines; }
  void setNumberOfLines(int n);
  std::optional<Color> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> c) { shadowColor_ = c; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool v) { adjustsFontSize_ = v; }
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double f) { minimumScaleFactor_ = f; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double w) { preferredMaxLayoutWidth_ = w; }
  // How drawTextInRect paints the glyphs (stroke: outlines with the context's line width).
  TextDrawingMode textDrawingMode() const { return drawingMode_; }
  void setTextDrawingMode(TextDrawingMode m) { drawingMode_ = m; }

  // The style drawing uses (colour after highlighting and enabling).
  TextStyle effectiveStyle() const;
  // Where the text goes inside `bounds`: its measured size, centred vertically.
  virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
  // Draws the text in `rect`; subclasses change the rectangle or draw twice (outlines).
  virtual void drawTextInRect(DrawingContext& ctx, const Rect& rect);

  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;
  Size intrinsicContentSize() const override;
  std::string displayedText() const override { return text_; }
  bool setValueForKey(const std::string& key, const NibValue& value) override;

 private:
  std::string text_;
  std::optional<AttributedString> attributedText_;
  TextStyle style_;
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  double preferredMaxLayoutWidth_ = 0;
  TextDrawingMode drawingMode_ = TextDrawingMode::Fill;
};

}  // namespace platform
