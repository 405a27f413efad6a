/*
 * Sizes the content to the children's farthest right and bottom edges, less the bottom inset, on
 * every layout.
 */
#include "Interface/View/UIAutoInsetsScrollView.h"

#include <algorithm>

void UIAutoInsetsScrollView::layoutSubviews() {
  const auto children = subviews();
  // The scroll indicators are the last subviews; they do not count.
  long n = static_cast<long>(children.size());
  if (showsHorizontalScrollIndicator()) --n;
  if (showsVerticalScrollIndicator()) --n;
  // With fewer children than shown indicators n would go negative; 0 skips the loop.
  n = std::max(0L, n);
  double w = 0, h = 0;
  for (long i = 0; i < n; ++i) {
    const platform::Rect f = children[static_cast<std::size_t>(i)]->frame();
    w = std::max(w, f.x() + f.width());
    h = std::max(h, f.y() + f.height());
  }
  setContentSize(platform::Size(w, h - contentInset().bottom));
}
