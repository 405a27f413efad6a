#pragma once
// A scroll view whose content size reaches its children's right and bottom edges, less the
// bottom inset.
#include "Platform/ui/scroll_view.h"

class UIAutoInsetsScrollView : public platform::ScrollView {
 public:
  using platform::ScrollView::ScrollView;
  void layoutSubviews() override;
};
