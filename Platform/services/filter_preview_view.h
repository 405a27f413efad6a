#pragma once
// The end of an image-filter chain on screen: a view that shows the last frame it received,
// turned by its input rotation and filling its bounds (cut to keep the frame's proportions).
#include <memory>

#include "Platform/services/image_filter.h"
#include "Platform/ui/view.h"

namespace platform {

class FilterPreviewView : public View, public ImageInput {
 public:
  using View::View;

  void newFrameReady(const Frame& frame, int inputIndex) override;
  void setInputRotation(ImageRotationMode mode, int inputIndex = 0);
  ImageRotationMode inputRotation() const { return rotation_; }
  // The frame as shown (rotation applied); null before the first.
  Frame shownFrame() const { return shown_; }
  std::uint64_t framesShown() const { return framesShown_; }

  void drawRect(DrawingContext& ctx, const Rect& rect) override;

 private:
  Frame received_;
  Frame shown_;
  std::shared_ptr<Image> image_;  // made from shown_ when first drawn
  ImageRotationMode rotation_ = ImageRotationMode::NoRotation;
  std::uint64_t framesShown_ = 0;
};

}  // namespace platform
