#pragma once
// Stand-in of the customizable image view until it is built: an image view that can be drawn
// as a circle.
#include "Platform/ui/image_view.h"

class UICustomImageView : public platform::ImageView {
 public:
  using platform::ImageView::ImageView;
  bool cornerCircle() const { return cornerCircle_; }
  void setCornerCircle(bool v) {
    cornerCircle_ = v;
    layer().cornerRadius = v ? frame().width() / 2 : 0;
    setClipsToBounds(v);
  }

 private:
  bool cornerCircle_ = false;
};
