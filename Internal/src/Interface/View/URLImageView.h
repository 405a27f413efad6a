#pragma once
// Stand-in of the URL image view until it is built: keeps the URL it was given.
#include <optional>
#include <string>

#include "Interface/View/UICustomImageView.h"

class URLImageView : public UICustomImageView {
 public:
  using UICustomImageView::UICustomImageView;
  void setImageURLString(const std::optional<std::string>& text) { url_ = text; }
  const std::optional<std::string>& imageURLString() const { return url_; }

 private:
  std::optional<std::string> url_;
};
