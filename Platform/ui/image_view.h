#pragma once
// Shows an image laid out by the content mode; template images take the tint colour.
#include <memory>

#include "Platform/graphics/image.h"
#include "Platform/ui/view.h"

namespace platform {

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  // A view the image's size at (0, 0).
  explicit ImageView(std::shared_ptr<Image> image);

  std::shared_ptr<Image> image() const { return image_; }
  virtual void setImage(std::shared_ptr<Image> image);
  std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  // Draws Automatic images as templates too (bar items do).
  void setTintsAutomaticImages(bool v) { tintsAutomatic_ = v; }

  // The image drawn now (highlighted when set and highlighted).
  std::shared_ptr<Image> currentImage() const;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;
  Size intrinsicContentSize() const override;

  // Where an image of `imageSize` goes in `bounds` for `mode`.
  static Rect imageRect(const Size& imageSize, const Rect& bounds, ContentMode mode);

 private:
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  bool tintsAutomatic_ = false;
};

}  // namespace platform
