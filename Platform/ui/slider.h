/*
 * Declares a slider, a switch, a spinning busy mark and a page control; the slider, switch and
 * page control hook into Control's tracking calls. Each keeps its state in private fields that the
 * setters adjust and drawRect reads. The slider also keeps thumb images by control state and a
 * continuous flag that chooses whether value-changed is sent during a drag or once at its end. The
 * page control shares one static Appearance whose colours apply where a control has none of its
 * own.
 */
#pragma once
// A slider: a value between a minimum and a maximum, set by dragging the thumb; sends
// value-changed while it moves (continuous) or when released.
#include <map>
#include <memory>

#include "Platform/graphics/image.h"
#include "Platform/ui/control.h"

namespace platform {

class Slider : public Control {
 public:
  Slider();
  explicit Slider(const Rect& frame);

  double value() const { return value_; }
  // Clamped to the range; no event.
  void setValue(double v, bool animated = false);
  double minimumValue() const { return min_; }
  // Raising the minimum past the maximum raises the maximum too, and the value is clamped again.
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  // Lowering the maximum below the minimum lowers the minimum too, and the value is clamped again.
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  std::optional<Color> minimumTrackTintColor() const { return minTrack_; }
  void setMinimumTrackTintColor(std::optional<Color> c);
  std::optional<Color> maximumTrackTintColor() const { return maxTrack_; }
  void setMaximumTrackTintColor(std::optional<Color> c);
  std::optional<Color> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> c);
  // Passing null clears that state's image, so the normal-state image is used for it.
  void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
  // Falls back to the normal-state image, and to null when that is missing too.
  std::shared_ptr<Image> thumbImageForState(unsigned state) const;
  std::shared_ptr<Image> currentThumbImage() const { return thumbImageForState(state()); }

  // A 2-point-high strip across the full width, centred vertically.
  Rect trackRectForBounds(const Rect& b) const;
  // Placed by the same width-less-thumb measure valueAtX inverts, so a value and its thumb
  // position round-trip.
  Rect thumbRect() const;
  // The value under an x position (in the slider's coordinates).
  double valueAtX(double x) const;
  // A user's drag of the thumb to `v`: sets it and sends value-changed.
  void slideTo(double v);

  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;

 protected:
  // beginTracking clears the pending-change flag; continueTracking and endTracking move the value
  // and send value-changed as continuous_ decides.
  bool beginTracking(const Touch& t) override;
  bool continueTracking(const Touch& t) override;
  void endTracking(const Touch& t) override;

 private:
  Size thumbSize() const;
  // The setters keep min_ at or below max_ and value_ within them.
  double value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  // Set by a non-continuous drag's moves so the release sends value-changed once.
  bool changedWhileTracking_ = false;
  std::optional<Color> minTrack_, maxTrack_, thumbTint_;
  // Keyed by control state; the normal-state entry serves states without their own.
  std::map<unsigned, std::shared_ptr<Image>> thumbImages_;
};

class Switch : public Control {
 public:
  Switch();
  // Whatever size the frame has, the switch takes 51 by 31.
  explicit Switch(const Rect& frame);
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<Color> onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<Color> c);
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override { return {51, 31}; }

 protected:
  void endTracking(const Touch& t) override;
  bool beginTracking(const Touch& t) override { return true; }

 private:
  bool on_ = false;
  std::optional<Color> onTint_;
};

// The spinning busy mark.
class ActivityIndicatorView : public View {
 public:
  enum class Style { WhiteLarge, White, Gray };
  // Without a frame, the view sizes itself from its style.
  explicit ActivityIndicatorView(Style style = Style::White);
  ActivityIndicatorView(const Rect& frame, Style style = Style::White);
  Style style() const { return style_; }
  void setStyle(Style s);
  std::optional<Color> color() const { return color_; }
  void setColor(std::optional<Color> c);
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;

 private:
  Style style_;
  std::optional<Color> color_;
  // By default the view is hidden whenever it is stopped.
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

// Dots for pages; a tap on either side of the current dot moves one page and sends value-changed.
class PageControl : public Control {
 public:
  // Shared defaults; an empty optional leaves the built-in colour in place.
  struct Appearance {
    std::optional<Color> pageIndicatorTintColor;
    std::optional<Color> currentPageIndicatorTintColor;
    std::optional<Color> backgroundColor;
  };
  static Appearance& appearance();
  // Puts every appearance colour back to empty.
  static void resetAppearance();

  PageControl();
  explicit PageControl(const Rect& frame);
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  void setCurrentPage(int p);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool h) { hidesForSinglePage_ = h; }
  Color pageIndicatorTintColor() const;
  // An empty colour falls back to the appearance's, then to white at 0.2 alpha.
  void setPageIndicatorTintColor(std::optional<Color> c) { pageTint_ = c; }
  Color currentPageIndicatorTintColor() const;
  void setCurrentPageIndicatorTintColor(std::optional<Color> c) { currentTint_ = c; }
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;

 protected:
  void endTracking(const Touch& t) override;
  bool beginTracking(const Touch& t) override { return true; }

 private:
  // Kept at zero or more; current_ stays within 0 and pages_ - 1, or 0 when there are no pages.
  int pages_ = 0;
  int current_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> pageTint_, currentTint_;
};

}  // namespace platform
