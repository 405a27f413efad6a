/*
 * Runs a pager in which the first element of pages_ is the page on screen. loadView builds the
 * root view, a hidden page control along its bottom, and a pan recognizer. An ended swipe of at
 * least 40 points calls turn, which asks the data source for the neighbouring page and hands it to
 * setViewControllers. setViewControllers then swaps the child controllers and their views with
 * appearance calls. updatePageControl shows the control only in Scroll style with a count and
 * index from the data source, and each turn moves that index by one.
 */
#include "Platform/ui/page_view_controller.h"

#include <cmath>

#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/view.h"

namespace platform {

PageViewController::PageViewController(TransitionStyle style, Orientation orientation)
    : style_(style), orientation_(orientation) {}

void PageViewController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  setView(v);
  // The control is 37 points tall along the bottom edge: in a 667-point-high view it spans y 630
  // to 667, and the top-margin mask keeps it there when the height changes.
  pageControl_ =
      std::make_shared<PageControl>(Rect{0, v->bounds().height() - 37, v->bounds().width(), 37});
  pageControl_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
  pageControl_->setUserInteractionEnabled(false);
  pageControl_->setHidden(true);
  v->addSubview(pageControl_);
  // A swipe of 40 points or more turns the page.
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->setCancelsTouchesInView(true);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The closure holds the controller weakly and acts only on an ended gesture, so a swipe still in
  // progress never turns a page.
  pan_->addTarget(this, "handleSwipe", [weak](GestureRecognizer& g) {
    if (g.state() != GestureRecognizer::State::Ended) return;
    auto self = std::static_pointer_cast<PageViewController>(weak.lock());
    if (!self) return;
    Point t = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr);
    // A drag left (or up) is negative: a t.x of -55 goes forward, +55 goes back, and -30 does
    // nothing.
    double d = self->orientation_ == Orientation::Horizontal ? t.x : t.y;
    if (d <= -40) self->goToNextPage();
    if (d >= 40) self->goToPreviousPage();
  });
  v->addGestureRecognizer(pan_);
  // Pages set before the view existed were not shown yet, since showPage needs a loaded view.
  if (!pages_.empty()) showPage(pages_.front());
  updatePageControl();
}

void PageViewController::viewWillLayoutSubviews() {
  if (!pages_.empty() && pages_.front()->isViewLoaded())
    pages_.front()->view()->setFrame(view()->bounds());
}

std::vector<std::shared_ptr<ViewController>> PageViewController::visibleChildViewControllers()
    const {
  return pages_.empty() ? std::vector<std::shared_ptr<ViewController>>{}
                        : std::vector{pages_.front()};
}

void PageViewController::showPage(const std::shared_ptr<ViewController>& page) {
  if (!isViewLoaded() || !page) return;
  auto v = page->view();
  v->setFrame(view()->bounds());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  // Placed below the page control so the control stays on top of every page.
  view()->insertSubviewBelow(v, pageControl_.get());
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                            Direction direction, bool animated,
                                            std::function<void(bool)> completion) {
  // Holds the controller alive through the child callbacks below.
  auto keep = shared_from_this();
  std::shared_ptr<ViewController> from = pages_.empty() ? nullptr : pages_.front();
  std::shared_ptr<ViewController> to = vcs.empty() ? nullptr : vcs.front();
  bool shown = isVisible();
  // Setting the same front page again only replaces pages_ and refreshes the page control.
  if (to && to != from) {
    addChildViewController(to);
    if (shown && from) from->beginAppearanceTransition(false, animated);
    if (shown) to->beginAppearanceTransition(true, animated);
  }
  pages_ = std::move(vcs);
  if (to != from) {
    if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
    showPage(to);
    if (to) to->didMoveToParentViewController(this);
    // Appearance transitions end only after the new view is in place and the old one is removed;
    // the old controller leaves its parent last.
    if (shown && from) from->endAppearanceTransition();
    if (shown && to) to->endAppearanceTransition();
    if (from) {
      from->willMoveToParentViewController(nullptr);
      from->removeFromParentViewController();
    }
  }
  updatePageControl();
  if (completion) completion(true);
}

void PageViewController::updatePageControl() {
  if (!pageControl_) return;
  auto ds = dataSource_.lock();
  auto count = ds ? ds->presentationCount(*this) : std::nullopt;
  auto index = ds ? ds->presentationIndex(*this) : std::nullopt;
  if (!count || !index || style_ != TransitionStyle::Scroll) {
    pageControl_->setHidden(true);
    return;
  }
  pageControl_->setHidden(false);
  pageControl_->setNumberOfPages(*count);
  // The index the data source gave at first; later the control follows the turns.
  if (!pageIndexShown_) {
    pageControl_->setCurrentPage(*index);
    pageIndexShown_ = true;
  }
  view()->bringSubviewToFront(pageControl_.get());
}

bool PageViewController::turn(bool forward) {
  auto ds = dataSource_.lock();
  if (!ds || pages_.empty()) return false;
  auto current = pages_.front();
  auto next = forward ? ds->viewControllerAfter(*this, *current)
                      : ds->viewControllerBefore(*this, *current);
  if (!next) return false;
  auto keep = shared_from_this();
  // Copied before setViewControllers replaces pages_, so the delegate receives the page that was
  // shown.
  std::vector<std::shared_ptr<ViewController>> previous = pages_;
  if (auto d = delegate_.lock()) d->willTransitionTo(*this, {next});
  setViewControllers({next}, forward ? Direction::Forward : Direction::Reverse, true);
  // The index moves by one per turn instead of being asked of the data source again: from 2, a
  // forward turn shows 3.
  if (pageControl_) pageControl_->setCurrentPage(pageControl_->currentPage() + (forward ? 1 : -1));
  if (auto d = delegate_.lock()) d->didFinishAnimating(*this, true, previous, true);
  return true;
}

bool PageViewController::goToNextPage() { return turn(true); }
bool PageViewController::goToPreviousPage() { return turn(false); }

}  // namespace platform
