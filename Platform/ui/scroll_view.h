#pragma once
// Scroll views: the content offset is the bounds origin; content size and inset bound it.
// Dragging comes from a pan recognizer on the view (so touches on subviews drag too); the delegate
// hears will-begin-dragging, did-scroll for every move, and did-end-dragging. Content released
// out of range springs back over 0.3 seconds of the run loop (did-scroll per step, then
// did-end-decelerating). Content flicked (released while moving) glides on with falling speed,
// stopping at the content's edge (momentum).
#include <functional>
#include <memory>
#include <optional>

#include "Platform/base/weak.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/view.h"

namespace platform {

class Timer;

// ---- a flick's glide (scroll views, the map)
// Slower than this (points a second) a flick does not glide.
constexpr double kMinimumGlideSpeed = 50;
// Glides on at `velocity` (points a second) over the main loop's frames: `move` is given the
// distance of each frame, after which the speed falls by `decayPerMs` each millisecond. Once
// `move` answers false, or the speed has fallen below 10 points a second, the glide ends and
// `ended` is called. Returns the timer that drives it (invalidating it stops the glide unheard).
std::shared_ptr<Timer> Glide(Point velocity, double decayPerMs, std::function<bool(Point)> move,
                             std::function<void()> ended);

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& sv) {}
  virtual void scrollViewWillBeginDragging(ScrollView& sv) {}
  virtual void scrollViewDidEndDragging(ScrollView& sv, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& sv) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& sv) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& sv) {}
};

// The thin bar a scroll view shows while it moves; one per direction, kept as the last subviews.
class ScrollIndicator : public View {
 public:
  explicit ScrollIndicator(bool vertical);
  bool isVertical() const { return vertical_; }
  void drawRect(DrawingContext& ctx, const Rect& rect) override;

 private:
  bool vertical_;
};

class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(const Point& p);
  // Animated moves end with did-end-scrolling-animation on the next turn of the run loop.
  void setContentOffset(const Point& p, bool animated);
  Size contentSize() const { return contentSize_; }
  void setContentSize(const Size& s);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& e);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& e) { indicatorInsets_ = e; }

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool p) { pagingEnabled_ = p; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool s) { scrollsToTop_ = s; }
  bool showsVerticalScrollIndicator() const { return bool(vIndicator_); }
  void setShowsVerticalScrollIndicator(bool s);
  bool showsHorizontalScrollIndicator() const { return bool(hIndicator_); }
  void setShowsHorizontalScrollIndicator(bool s);

  bool isDragging() const { return dragging_; }
  bool isTracking() const { return tracking_; }
  bool isDecelerating() const { return decelerating_; }

  // The offsets the content rests within (insets included).
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  void scrollRectToVisible(const Rect& r, bool animated);

  // A drag by the finger's movement `translation` in `steps` moves, without touches (tests).
  void simulateDrag(const Point& translation, int steps = 10);
  // The parts of a drag (the pan recognizer and simulateDrag use them).
  void beginDragging();
  void dragBy(const Point& translation);  // from where the drag began
  void endDragging();
  // The end of a drag released at `velocity` (points per second of the finger): momentum when
  // it is fast enough and the content rests in range.
  void endDragging(const Point& velocity);
  // The mouse wheel: moves the content by `delta` points (positive y shows what lies below),
  // within its range; did-scroll for the move and did-end-decelerating once the wheel rests.
  // Turned on further at the top or the bottom of content that bounces, it pulls the content
  // past that end as a drag does (will-begin-dragging, then did-end-dragging and the spring back
  // once the wheel rests), up to 160 points, unless `pullsPastEnds` is false (the arrow keys).
  void scrollByWheel(const Point& delta, bool pullsPastEnds = true);

  std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  void didAddSubview(View* v) override;
  void layoutSubviews() override;

 protected:
  // After every offset change, before the delegate hears of it (tables tile their rows here).
  virtual void contentOffsetDidChange() {}

 private:
  void updateIndicators();
  void springBack();
  void glide(Point velocity);
  void stopMoving();
  bool scrollsVertically() const;
  bool scrollsHorizontally() const;

  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool pagingEnabled_ = false;
  bool scrollsToTop_ = true;
  bool dragging_ = false;
  bool tracking_ = false;
  bool decelerating_ = false;
  Point dragStartOffset_;
  std::shared_ptr<ScrollIndicator> vIndicator_;
  std::shared_ptr<ScrollIndicator> hIndicator_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<Timer> springTimer_;
  std::shared_ptr<Timer> wheelTimer_;
  // How far the wheel has pulled the content past an end, while it does.
  std::optional<double> wheelPull_;
  CancelToken token_;
};

}  // namespace platform
