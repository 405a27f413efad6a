/*
 * Keeps the latest frame from input 0 and a rotated copy of it, builds a drawable image from that
 * copy only when a draw needs one, and scales it to cover the bounds. A new frame or rotation
 * drops the cached image and requests a redraw, so the next drawRect rebuilds it.
 */
#include "Platform/services/filter_preview_view.h"

#include <algorithm>

#include "Platform/graphics/drawing_context.h"

namespace platform {

void FilterPreviewView::newFrameReady(const Frame& frame, int inputIndex) {
  if (!frame || inputIndex != 0) return;
  received_ = frame;
  shown_ = RotateFrame(frame, rotation_);
  image_.reset();
  ++framesShown_;
  setNeedsDisplay();
}

void FilterPreviewView::setInputRotation(ImageRotationMode mode, int inputIndex) {
  if (inputIndex != 0 || mode == rotation_) return;
  rotation_ = mode;
  if (received_) {
    shown_ = RotateFrame(received_, rotation_);
    image_.reset();
    setNeedsDisplay();
  }
}

void FilterPreviewView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (!shown_ || shown_->empty()) return;
  if (!image_) image_ = shown_->toImage(1);
  if (!image_) return;
  Rect b = bounds();
  // Fill the bounds, keeping the frame's proportions; what overflows is cut.
  double sx = b.width() / shown_->width, sy = b.height() / shown_->height;
  // The larger factor covers the bounds: a 640x480 frame in 320x320 bounds takes 2/3, is drawn
  // 427x320 and shifted about 53 left, and the clip cuts its sides.
  double s = std::max(sx, sy);
  double w = shown_->width * s, h = shown_->height * s;
  ctx.save();
  ctx.clipToRect(b);
  ctx.drawImage(*image_, Rect{b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h});
  ctx.restore();
}

}  // namespace platform
