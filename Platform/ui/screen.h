#pragma once
// The phone's screen: 320 x 568 points at 2 pixels per point, with a 20-point status bar.
#include "Platform/graphics/geometry.h"

namespace platform {

struct Screen {
  static Rect bounds() { return {0, 0, 320, 568}; }
  static double scale() { return 2.0; }
  static constexpr double kStatusBarHeight = 20;
  static constexpr double kNavigationBarHeight = 44;
};

}  // namespace platform
