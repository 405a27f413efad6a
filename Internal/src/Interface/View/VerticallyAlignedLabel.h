#pragma once
// A label that puts its text at the top (1), the bottom (3) or the middle (any other value).
#include "Platform/ui/label.h"

class VerticallyAlignedLabel : public platform::Label {
 public:
  enum { kTop = 1, kMiddle = 2, kBottom = 3 };

  VerticallyAlignedLabel() = default;
  explicit VerticallyAlignedLabel(const platform::Rect& frame)
      : platform::Label(frame), verticalAlignment_(kMiddle) {}

  int verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(int alignment);

  platform::Rect textRectForBounds(const platform::Rect& bounds, int numberOfLines) const override;
  void drawTextInRect(platform::DrawingContext& ctx, const platform::Rect& rect) override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;

 private:
  int verticalAlignment_ = 0;
};
