/*
 * Adds the nib keys cornerCircle and resizeFromImage, passes other keys to ImageView, and lays out
 * again on each new picture once woken from a nib.
 */
#include "Interface/View/UICustomImageView.h"

void UICustomImageView::awakeFromNib() {
  platform::ImageView::awakeFromNib();
  watchesImage_ = true;
  doLayout();
}

bool UICustomImageView::setValueForKey(const std::string& key, const platform::NibValue& value) {
  static const platform::NibSetters<UICustomImageView> table{
      {"cornerCircle",
       [](UICustomImageView& v, const platform::NibValue& x) {
         v.setCornerCircle(x.asBool().value_or(false));
       }},
      {"resizeFromImage",
       [](UICustomImageView& v, const platform::NibValue& x) {
         v.setResizeFromImage(x.asBool().value_or(false));
       }},
  };
  // A key the table lacks falls through to ImageView; a value that is not a boolean counts as
  // false.
  return table.apply(*this, key, value) || platform::ImageView::setValueForKey(key, value);
}

void UICustomImageView::setImage(std::shared_ptr<platform::Image> image) {
  platform::ImageView::setImage(std::move(image));
  if (watchesImage_) doLayout();
}

void UICustomImageView::doLayout() {
  const platform::Rect f = frame();
  if (cornerCircle_) {
    setClipsToBounds(true);
    // Half the width gives a full circle only when the view is square.
    layer().cornerRadius = f.width() / 2;
  }
  if (resizeFromImage_) {
    const auto img = image();
    // A picture without width has no aspect ratio: it counts as none.
    double height = 0;
    // Example: width 100 with a 400 by 300 picture gives height 100 * 300 / 400 = 75.
    if (img && img->size().width > 0) height = f.width() * img->size().height / img->size().width;
    setFrame(platform::Rect(f.origin, platform::Size(f.width(), height)));
  }
}
