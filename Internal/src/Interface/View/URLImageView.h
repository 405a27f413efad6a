#pragma once
// An image view that loads its picture from a URL through the shared image loader, shows a
// spinner while it has nothing to show, and cross-fades each new picture in. A cached picture is
// shown at once. Going away cancels its load.
#include <memory>
#include <optional>
#include <string>

#include "Interface/View/UICustomImageView.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/slider.h"

class URLImageView : public UICustomImageView {
 public:
  // A layer transition added when the picture changes.
  struct Transition {
    std::string type;
    double duration = 0;
  };

  URLImageView();
  explicit URLImageView(const platform::Rect& frame);
  ~URLImageView() override;

  bool showActivityIndicator() const { return showActivityIndicator_; }
  void setShowActivityIndicator(bool v) { showActivityIndicator_ = v; }
  // The spinner's style: 0 large white, 1 white, 2 grey.
  int activityIndicatorStyle() const { return activityIndicatorStyle_; }
  // Stores the style and drops the spinner (the next load makes one in the new style).
  void setActivityIndicatorStyle(int style);
  double crossfadeDuration() const { return crossfadeDuration_; }
  void setCrossfadeDuration(double seconds) { crossfadeDuration_ = seconds; }
  std::shared_ptr<platform::ActivityIndicatorView> activityView() const { return activityView_; }

  // Shows the cached picture of the URL, else starts loading it (no URL: the view's load stops).
  virtual void setImageURL(const std::optional<platform::URL>& url);
  // The same from text; text that is no URL counts as no URL.
  void setImageURLString(const std::optional<std::string>& text);
  // Cross-fades when the picture differs, then shows it and stops the spinner.
  void setImage(std::shared_ptr<platform::Image> image) override;

  // The last transition added to the layer, and how many were (tests).
  const std::optional<Transition>& lastTransition() const { return lastTransition_; }
  int transitionCount() const { return transitionCount_; }

 protected:
  // Cancels this view's load, if any.
  void cancelImageLoad();

 private:
  void setUp();
  void loadFinished(std::shared_ptr<platform::Image> image);

  bool showActivityIndicator_ = true;
  int activityIndicatorStyle_ = 2;
  double crossfadeDuration_ = 0.1;
  std::shared_ptr<platform::ActivityIndicatorView> activityView_;
  std::optional<Transition> lastTransition_;
  int transitionCount_ = 0;
};
