#pragma once
// The toggle of a share target: grey when off, the target's colour when on.
#include "Interface/View/UIToggleButton.h"

class UIShareButton : public UIToggleButton {
 public:
  using UIToggleButton::UIToggleButton;
  // 0 Twitter, 1 Facebook, 2 LINE; other types keep their backgrounds.
  void layoutWithShareType(int type);
};
