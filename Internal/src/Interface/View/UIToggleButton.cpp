/*
 * Sets a button's titles or background colours for its normal and selected states. It hooks
 * touch-up-inside to a handler that flips the selected state, so each tap swaps which title and
 * background show.
 */
#include "Interface/View/UIToggleButton.h"

#include "Services/CustomImage.h"

void UIToggleButton::InitializeString(const std::string& title,
                                      const std::string& stringSelecting) {
  setTitle(title, platform::ControlStateNormal);
  setTitle(stringSelecting, platform::ControlStateSelected);
  setDelegate();
}

void UIToggleButton::InitializeBGColor(const platform::Color&, const platform::Color& disableColor,
                                       const platform::Color& enableColor) {
  // Each colour becomes an image made from it, one per state: disableColor for normal, enableColor
  // for selected.
  setBackgroundImage(CustomImage::createImageFromColor(disableColor), platform::ControlStateNormal);
  setBackgroundImage(CustomImage::createImageFromColor(enableColor),
                     platform::ControlStateSelected);
  setDelegate();
}

void UIToggleButton::setDelegate() {
  // The control never adds one target and action twice, so a button set up twice flips once.
  addTarget(
      this, "onPush:", [this](platform::Control& sender) { onPush(sender); },
      platform::ControlEventTouchUpInside);
}

void UIToggleButton::onPush(platform::Control& sender) { buttonPush(sender); }

void UIToggleButton::buttonPush(platform::Control& sender) {
  // Reads and flips the sender's own state, so one tap goes from normal to selected or back.
  sender.setSelected(!sender.isSelected());
}
