/*
 * A grey overlay at half opacity with a large white spinner. initWithParent sizes it to the parent
 * and attaches it hidden, startAnimating shows it and builds the spinner on first use, and
 * stopAnimating hides both.
 */
#include "Services/UIGrayActivityIndicator.h"

std::shared_ptr<UIGrayActivityIndicator> UIGrayActivityIndicator::initWithParent(
    const std::shared_ptr<platform::View>& parent) {
  auto overlay = std::make_shared<UIGrayActivityIndicator>();
  if (parent) {
    const platform::Rect f = parent->frame();
    overlay->setFrame(platform::Rect(0, 0, f.width(), f.height()));
    parent->addSubview(overlay);
  }
  // Starts hidden, so the parent stays usable until startAnimating.
  overlay->stopAnimating();
  return overlay;
}

void UIGrayActivityIndicator::startAnimating() {
  setBackgroundColor(platform::Color(0, 0, 0, 1));
  setAlpha(0.5);
  if (!spinner_) {
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(
        platform::ActivityIndicatorView::Style::WhiteLarge);
    // The spinner takes the overlay's frame once, at the first start.
    spinner_->setFrame(frame());
    spinner_->setHidesWhenStopped(true);
    addSubview(spinner_);
  }
  spinner_->startAnimating();
  setHidden(false);
}

void UIGrayActivityIndicator::stopAnimating() {
  if (spinner_) spinner_->stopAnimating();
  setHidden(true);
}
