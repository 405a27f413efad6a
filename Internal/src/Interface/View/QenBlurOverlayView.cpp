/*
 * Keeps a circular hole rectangle in step with its centre and radius, and paints a white radial
 * gradient around that hole.
 */
#include "Interface/View/QenBlurOverlayView.h"

#include "Platform/graphics/drawing_context.h"

using platform::Point;
using platform::Rect;

namespace {
// Returns the square bounding a circle of radius r about c; for example, c (160, 160) with r 80
// gives (80, 80, 160, 160).
Rect HoleAbout(const Point& c, double r) { return {c.x - r, c.y - r, 2 * r, 2 * r}; }
}  // namespace

QenBlurOverlayView::QenBlurOverlayView(const Rect& frame) : View(frame) {
  radius_ = 80;
  setUserInteractionEnabled(false);
  setOpaque(false);
  holeRect_ = HoleAbout(frame.center(), radius_);
}

void QenBlurOverlayView::setCircleCenter(const Point& p) {
  circleCenter_ = p;
  holeRect_ = HoleAbout(p, radius_);
  setNeedsDisplay();
}

// The centre is taken from the hole rather than from circleCenter_, so the hole grows or shrinks
// in place.
void QenBlurOverlayView::setRadius(double r) {
  Point c = holeRect_.center();
  radius_ = r;
  holeRect_ = HoleAbout(c, r);
  setNeedsDisplay();
}

// The middle is clear up to radius minus kSoftEdge and fades to white at the radius. For example,
// a radius of 80 leaves a clear circle of radius 55.
void QenBlurOverlayView::drawRect(platform::DrawingContext& ctx, const Rect& rect) {
  ctx.fillRadialGradient(holeRect_.center(), radius_ - kSoftEdge,
                         platform::Color::white().withAlpha(0), radius_, platform::Color::white(),
                         false, true);
}
