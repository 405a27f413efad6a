#pragma once
// The white veil with a clear circle that the camera picker fades in over its preview while the
// sharp circle of the selective blur is moved or sized.
#include "Platform/ui/view.h"

class QenBlurOverlayView : public platform::View {
 public:
  explicit QenBlurOverlayView(const platform::Rect& frame);

  double radius() const { return radius_; }
  // Keeps the centre of the hole.
  void setRadius(double r);
  platform::Point circleCenter() const { return circleCenter_; }
  // Keeps the radius.
  void setCircleCenter(const platform::Point& p);
  platform::Rect holeRect() const { return holeRect_; }

  // Opaque white outside the circle, a 25-point soft edge inside its rim, clear in the middle.
  void drawRect(platform::DrawingContext& ctx, const platform::Rect& rect) override;

  static constexpr double kSoftEdge = 25;

 private:
  double radius_ = 80;
  platform::Point circleCenter_;
  platform::Rect holeRect_;
};
