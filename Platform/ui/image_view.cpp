/*
 * Draws an image inside the view's bounds, placed according to the content mode, and reports the
 * image's size for layout. imageRect computes the destination rectangle from the image size and
 * the bounds. drawRect takes the current image (the highlighted one when highlighted and set),
 * places it with imageRect, and draws it either tinted or plain. Each image or highlight setter
 * marks the view for redisplay.
 */
#include "Platform/ui/image_view.h"

#include <algorithm>

#include "Platform/graphics/drawing_context.h"

namespace platform {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

// The frame is computed from the image before it is moved into image_; a null image gives a
// zero-size frame.
ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(Rect{0, 0, image ? image->size().width : 0, image ? image->size().height : 0}) {
  image_ = std::move(image);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::currentImage() const {
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Rect ImageView::imageRect(const Size& s, const Rect& b, ContentMode mode) {
  // An empty or negative image size has no aspect ratio to keep, so the whole bounds is returned.
  if (s.width <= 0 || s.height <= 0) return b;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // Example: a 100x50 image in 200x200 bounds gives sx 2 and sy 4. Fit takes 2 (200x100 at y
      // offset 50), and fill takes 4 (400x200 at x offset -100); both are centred.
      double sx = b.width() / s.width, sy = b.height() / s.height;
      double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      double w = s.width * k, h = s.height * k;
      return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
    }
    default:
      break;
  }
  // The remaining modes draw at the image's own size, starting centred on both axes; the edge and
  // corner modes then replace one or both coordinates.
  double x = b.x() + (b.width() - s.width) / 2, y = b.y() + (b.height() - s.height) / 2;
  switch (mode) {
    case ContentMode::Top:
      y = b.y();
      break;
    case ContentMode::Bottom:
      y = b.maxY() - s.height;
      break;
    case ContentMode::Left:
      x = b.x();
      break;
    case ContentMode::Right:
      x = b.maxX() - s.width;
      break;
    case ContentMode::TopLeft:
      x = b.x();
      y = b.y();
      break;
    case ContentMode::TopRight:
      x = b.maxX() - s.width;
      y = b.y();
      break;
    case ContentMode::BottomLeft:
      x = b.x();
      y = b.maxY() - s.height;
      break;
    case ContentMode::BottomRight:
      x = b.maxX() - s.width;
      y = b.maxY() - s.height;
      break;
    default:
      break;
  }
  return {x, y, s.width, s.height};
}

void ImageView::drawRect(DrawingContext& ctx, const Rect& rect) {
  auto img = currentImage();
  if (!img) return;
  Rect r = imageRect(img->size(), bounds(), contentMode());
  // AlwaysTemplate images always take the tint colour; Automatic ones take it only when
  // setTintsAutomaticImages is on.
  bool tinted = img->renderingMode() == Image::RenderingMode::AlwaysTemplate ||
                (tintsAutomatic_ && img->renderingMode() == Image::RenderingMode::Automatic);
  if (tinted)
    ctx.drawImageTinted(*img, r, tintColor());
  else
    ctx.drawImage(*img, r);
}

Size ImageView::sizeThatFits(const Size& size) const {
  auto img = currentImage();
  return img ? img->size() : Size{0, 0};
}

Size ImageView::intrinsicContentSize() const {
  auto img = currentImage();
  // A size of -1 per side means no intrinsic size; SolveConstraints then falls back to the view's
  // frame.
  return img ? img->size() : Size{-1, -1};
}

}  // namespace platform
