#pragma once
// A button whose selected state flips on every touch.
#include <string>

#include "Platform/ui/button.h"

class UIToggleButton : public platform::Button {
 public:
  using platform::Button::Button;

  void InitializeString(const std::string& title, const std::string& stringSelecting);
  // The first colour is not read.
  void InitializeBGColor(const platform::Color& unused, const platform::Color& disableColor,
                         const platform::Color& enableColor);
  // Adds the button itself as a touch-up-inside target (once).
  void setDelegate();
  void onPush(platform::Control& sender);
  void buttonPush(platform::Control& sender);
};
