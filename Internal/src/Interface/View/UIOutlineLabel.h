#pragma once
// A label whose text is drawn with an outline of OutlineColor and OutlineWidth (set in the nib).
#include <optional>

#include "Platform/ui/label.h"

class UIOutlineLabel : public platform::Label {
 public:
  using platform::Label::Label;

  std::optional<platform::Color> OutlineColor;
  double OutlineWidth = 0;

  void drawTextInRect(platform::DrawingContext& ctx, const platform::Rect& rect) override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;
};
