#pragma once
#include <string>

#include "Platform/graphics/color.h"
#include "Platform/ui/view.h"

namespace platform {

// A badge: a rounded count or text in an inset colour, with an optional frame and shine.
class BadgeView : public View {
 public:
  explicit BadgeView(std::string text, Color textColor = Color::white(),
                     Color insetColor = Color::red(), bool frame = true,
                     Color frameColor = Color::white(), double scale = 1.0, bool shining = true);
  const std::string& badgeText() const { return text_; }
  void setBadgeText(std::string t);
  Color textColor() const { return textColor_; }
  void setTextColor(Color c);
  Color insetColor() const { return insetColor_; }
  void setInsetColor(Color c);
  bool hasFrame() const { return frame_; }
  void setHasFrame(bool f);
  Color frameColor() const { return frameColor_; }
  void setFrameColor(Color c);
  double scaleFactor() const { return scale_; }
  void setScaleFactor(double s);
  bool shining() const { return shining_; }
  void setShining(bool s);
  // Sets the text and sizes the badge to it (origin kept).
  void autoBadgeSizeWithString(const std::string& text);
  Size sizeThatFits(const Size& size) const override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  std::string displayedText() const override { return text_; }

 private:
  std::string text_;
  Color textColor_, insetColor_;
  bool frame_;
  Color frameColor_;
  double scale_;
  bool shining_;
};

}  // namespace platform
