#pragma once
// Touches delivered to views and controls.
#include <memory>
#include <vector>

#include "Platform/graphics/geometry.h"

namespace platform {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  TouchPhase phase = TouchPhase::Began;
  // In the window's coordinates.
  Point location;
  Point previousLocation;
  int tapCount = 1;
  double timestamp = 0;
  // The view the touch began in (the hit-test result).
  std::weak_ptr<View> view;

  // The location in `v`'s coordinates (window coordinates when `v` is null).
  Point locationInView(const View* v) const;
  Point previousLocationInView(const View* v) const;
};

using Touches = std::vector<Touch>;

}  // namespace platform
