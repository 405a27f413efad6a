#pragma once
// An image view that can round itself to a circle and take its height from its picture's aspect
// ratio. Woken from a nib it follows every change of its picture; made in code it does not, and
// its user sends doLayout after setting the properties.
#include <memory>
#include <optional>
#include <string>

#include "Platform/ui/image_view.h"

class UICustomImageView : public platform::ImageView {
 public:
  using platform::ImageView::ImageView;

  bool cornerCircle() const { return cornerCircle_; }
  void setCornerCircle(bool v) { cornerCircle_ = v; }
  bool resizeFromImage() const { return resizeFromImage_; }
  void setResizeFromImage(bool v) { resizeFromImage_ = v; }
  // The picture a tap-to-zoom viewer shows for this view.
  const std::optional<std::string>& stringLargeImageURL() const { return stringLargeImageURL_; }
  void setStringLargeImageURL(std::optional<std::string> url) {
    stringLargeImageURL_ = std::move(url);
  }

  // Starts following the picture, then lays out.
  void awakeFromNib() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;
  void setImage(std::shared_ptr<platform::Image> image) override;
  // Rounds the view to a circle (cornerCircle) and sets its height from its picture
  // (resizeFromImage; 0 without a picture or for one without width).
  void doLayout();
  // True once the view follows its picture (woken from a nib).
  bool watchesImage() const { return watchesImage_; }

 private:
  bool cornerCircle_ = false;
  bool resizeFromImage_ = false;
  bool watchesImage_ = false;
  std::optional<std::string> stringLargeImageURL_;
};
