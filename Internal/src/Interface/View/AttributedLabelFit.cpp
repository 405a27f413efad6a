/*
 * Sizes an attributed label to its text while keeping its width limit and its origin.
 */
#include "Interface/View/AttributedLabelFit.h"

void defaultSizeFit(platform::AttributedLabel& label) {
  const platform::Rect f = label.frame();
  const platform::Size s = label.sizeThatFits(platform::Size(f.width(), 1136));
  label.setFrame(platform::Rect(f.x(), f.y(), s.width, s.height));
}
