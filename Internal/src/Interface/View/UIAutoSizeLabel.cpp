/*
 * Resizes the label to fit its text after every text change.
 */
#include "Interface/View/UIAutoSizeLabel.h"

void UIAutoSizeLabel::setText(std::string text) {
  platform::Label::setText(std::move(text));
  sizeToFit();
}
