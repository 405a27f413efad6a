#pragma once
// A menu button with corners rounded by 8 points, however it is made.
#include "Platform/ui/button.h"

class UIMenuButton : public platform::Button {
 public:
  UIMenuButton() { setUp(); }
  explicit UIMenuButton(const platform::Rect& frame) : platform::Button(frame) { setUp(); }
  void setUp() { layer().cornerRadius = 8; }
};
