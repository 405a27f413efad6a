/*
 * Loads a view's picture through the shared image loader. setImageURL shows a cached picture at
 * once; otherwise it starts a load keyed by this view and shows a spinner, made on demand, while
 * no picture is shown. The load's callback hands its result to loadFinished, which goes through
 * setImage, where a changed picture records a fade and the spinner stops.
 */
#include "Interface/View/URLImageView.h"

#include "Platform/services/image_loader.h"

namespace {

// Maps the stored int to a style; anything but 0 or 1, including the default 2, is grey.
platform::ActivityIndicatorView::Style StyleFor(int style) {
  switch (style) {
    case 0:
      return platform::ActivityIndicatorView::Style::WhiteLarge;
    case 1:
      return platform::ActivityIndicatorView::Style::White;
    default:
      return platform::ActivityIndicatorView::Style::Gray;
  }
}

}  // namespace

URLImageView::URLImageView() { setUp(); }

URLImageView::URLImageView(const platform::Rect& frame) : UICustomImageView(frame) { setUp(); }

URLImageView::~URLImageView() {
  if (auto loader = platform::ImageLoader::sharedIfAny()) loader->cancelLoadingForTarget(this);
}

void URLImageView::setUp() {
  // The spinner is on only for a view built with no picture yet.
  showActivityIndicator_ = image() == nullptr;
  activityIndicatorStyle_ = 2;
  crossfadeDuration_ = 0.1;
}

void URLImageView::setActivityIndicatorStyle(int style) {
  activityIndicatorStyle_ = style;
  if (activityView_) activityView_->removeFromSuperview();
  activityView_.reset();
}

void URLImageView::cancelImageLoad() {
  if (auto loader = platform::ImageLoader::sharedIfAny()) loader->cancelLoadingForTarget(this);
}

void URLImageView::setImageURLString(const std::optional<std::string>& text) {
  setImageURL(text ? platform::URL::Parse(*text) : std::nullopt);
}

void URLImageView::setImageURL(const std::optional<platform::URL>& url) {
  auto loader = platform::ImageLoader::shared();
  if (url) {
    if (auto cached = loader->cachedImageForURL(url->absoluteString())) {
      // An earlier load still running must not replace the picture shown now.
      cancelImageLoad();
      setImage(cached);
      doLayout();
      return;
    }
  }
  if (!url) {
    // Nothing to load: a load that the view was waiting for leaves nothing spinning.
    cancelImageLoad();
    if (activityView_) activityView_->stopAnimating();
    return;
  }
  // The callback holds only a weak reference, so a view freed before its load ends is not touched.
  std::weak_ptr<URLImageView> weak = std::static_pointer_cast<URLImageView>(
      std::static_pointer_cast<platform::View>(shared_from_this()));
  loader->loadImage(url->absoluteString(), this, [weak](std::shared_ptr<platform::Image> image) {
    if (auto self = weak.lock()) self->loadFinished(std::move(image));
  });
  // The spinner starts only if the loader still has a load for this view after loadImage returns.
  if (showActivityIndicator_ && !image() && loader->loadingURLForTarget(this)) {
    if (!activityView_) {
      activityView_ =
          std::make_shared<platform::ActivityIndicatorView>(StyleFor(activityIndicatorStyle_));
      activityView_->setHidesWhenStopped(true);
      const platform::Rect b = bounds();
      // Centred in the current bounds; the flexible margins keep it centred when the view resizes.
      activityView_->setCenter(platform::Point(b.width() / 2, b.height() / 2));
      activityView_->setAutoresizingMask(
          platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
          platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
      addSubview(activityView_);
    }
    activityView_->startAnimating();
  }
}

void URLImageView::loadFinished(std::shared_ptr<platform::Image> image) {
  if (image) {
    setImage(std::move(image));
  } else if (activityView_) {
    // Nothing came: the view keeps what it shows, and nothing is left spinning.
    activityView_->stopAnimating();
  }
}

void URLImageView::setImage(std::shared_ptr<platform::Image> image) {
  // Setting the same picture again, or a crossfade of zero, adds no transition.
  if (image != this->image() && crossfadeDuration_ != 0) {
    lastTransition_ = Transition{"kCATransitionFade", crossfadeDuration_};
    ++transitionCount_;
  }
  UICustomImageView::setImage(std::move(image));
  if (activityView_) activityView_->stopAnimating();
}
