#pragma once
// A label that takes the size of its text whenever the text is set.
#include "Platform/ui/label.h"

class UIAutoSizeLabel : public platform::Label {
 public:
  using platform::Label::Label;
  void setText(std::string text) override;
};
