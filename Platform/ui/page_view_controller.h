/*
 * Declares a page view controller with its data source and delegate. The controller holds both
 * only weakly, so whoever sets them must keep them alive. Once the data source is gone, turns fail
 * and the page control hides. The first element of pages_ is the visible child, and goToNextPage
 * and goToPreviousPage both go through turn.
 */
#pragma once
// A row of pages the user swipes through: the data source gives the page before and after the
// shown one; a page control shows the count and index when the data source answers them.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/view_controller.h"

namespace platform {

class PageViewController;

// Before and after give the neighbouring page of vc, or null at either end, which makes the turn
// return false.
class PageViewControllerDataSource {
 public:
  virtual ~PageViewControllerDataSource() = default;
  virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController& pvc,
                                                               ViewController& vc) = 0;
  virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController& pvc,
                                                              ViewController& vc) = 0;
  // Both answered: a page control is shown.
  virtual std::optional<int> presentationCount(PageViewController& pvc) { return std::nullopt; }
  virtual std::optional<int> presentationIndex(PageViewController& pvc) { return std::nullopt; }
};

class PageViewControllerDelegate {
 public:
  virtual ~PageViewControllerDelegate() = default;
  // Called by a turn with the one page about to be shown, before the switch.
  virtual void willTransitionTo(PageViewController& pvc,
                                const std::vector<std::shared_ptr<ViewController>>& pending) {}
  // A turn passes true for both flags, together with the pages shown before it.
  virtual void didFinishAnimating(PageViewController& pvc, bool finished,
                                  const std::vector<std::shared_ptr<ViewController>>& previous,
                                  bool completed) {}
};

class PageViewController : public ViewController {
 public:
  // Only Scroll shows the page control; otherwise both styles switch pages the same way here.
  enum class TransitionStyle { PageCurl, Scroll };
  enum class Orientation { Horizontal, Vertical };
  enum class Direction { Forward, Reverse };

  explicit PageViewController(TransitionStyle style = TransitionStyle::Scroll,
                              Orientation orientation = Orientation::Horizontal);

  TransitionStyle transitionStyle() const { return style_; }
  Orientation navigationOrientation() const { return orientation_; }
  std::shared_ptr<PageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PageViewControllerDataSource> d) { dataSource_ = std::move(d); }
  std::shared_ptr<PageViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PageViewControllerDelegate> d) { delegate_ = std::move(d); }

  std::vector<std::shared_ptr<ViewController>> viewControllers() const { return pages_; }
  // The first controller becomes the shown page; the completion, when given, is called with true.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, Direction direction,
                          bool animated, std::function<void(bool)> completion = nullptr);
  // The user's swipe to the next or previous page; false when the data source has none.
  bool goToNextPage();
  bool goToPreviousPage();
  // Null until loadView.
  std::shared_ptr<PageControl> pageControl() const { return pageControl_; }

  void loadView() override;
  void viewWillLayoutSubviews() override;
  std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;

 private:
  bool turn(bool forward);
  void showPage(const std::shared_ptr<ViewController>& page);
  void updatePageControl();

  TransitionStyle style_;
  Orientation orientation_;
  std::weak_ptr<PageViewControllerDataSource> dataSource_;
  std::weak_ptr<PageViewControllerDelegate> delegate_;
  // The front element is the shown page; the others are kept but not shown.
  std::vector<std::shared_ptr<ViewController>> pages_;
  std::shared_ptr<PageControl> pageControl_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  // Set once the data source's index has been shown; afterwards only turns move the index.
  bool pageIndexShown_ = false;
};

}  // namespace platform
