#pragma once
// A view as tall as its children reach.
#include "Platform/ui/view.h"

class AutoHeightView : public platform::View {
 public:
  using platform::View::View;
  void layoutSubviews() override;
};
