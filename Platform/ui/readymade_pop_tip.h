#pragma once
// A pop-up tip: a rounded bubble with a pointer at a view or a bar button item, holding a short
// text. It dismisses itself on a tap (unless told not to) or after a set time.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/base/weak.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/view.h"

namespace platform {

class PopTipView;
class Timer;

class PopTipViewDelegate {
 public:
  virtual ~PopTipViewDelegate() = default;
  virtual void popTipViewWasDismissedByUser(PopTipView& tip) {}
};

class PopTipView : public View {
 public:
  enum class PointDirection { Any, Up, Down };

  explicit PopTipView(std::string message, std::optional<std::string> title = std::nullopt);
  ~PopTipView() override;

  const std::string& message() const { return message_; }
  const std::optional<std::string>& title() const { return title_; }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c);
  Color bubbleColor() const { return bubbleColor_; }
  void setBubbleColor(Color c);
  Font textFont() const { return font_; }
  void setTextFont(Font f) { font_ = f; }
  PointDirection preferredPointDirection() const { return preferred_; }
  void setPreferredPointDirection(PointDirection d) { preferred_ = d; }
  bool disableTapToDismiss() const { return disableTapToDismiss_; }
  void setDisableTapToDismiss(bool d) { disableTapToDismiss_ = d; }
  std::shared_ptr<PopTipViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PopTipViewDelegate> d) { delegate_ = std::move(d); }

  // Shows the tip in `container`, pointing at `target` (any view inside the same window).
  void presentPointingAtView(const std::shared_ptr<View>& target,
                             const std::shared_ptr<View>& container, bool animated);
  // Points at the view the bar shows for the item, in the window's top screen. False when the
  // item is not shown.
  bool presentPointingAtBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated);
  void dismissAnimated(bool animated);
  // Dismisses itself after `seconds` of the run loop (unless dismissed before).
  void autoDismissAnimated(bool animated, double seconds);
  bool isShown() const { return bool(superview()); }
  // Where the pointer's tip is, in the tip's coordinates, and whether it points up.
  Point pointerTip() const { return pointerTip_; }
  bool pointsUp() const { return pointsUp_; }

  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  void touchesEnded(const Touches& t) override;
  std::string displayedText() const override { return message_; }

 private:
  std::string message_;
  std::optional<std::string> title_;
  Color textColor_ = Color::white();
  Color bubbleColor_ = Color(0.15, 0.15, 0.15, 0.9);
  Font font_ = Font::systemFont(14);
  PointDirection preferred_ = PointDirection::Any;
  bool disableTapToDismiss_ = false;
  std::weak_ptr<PopTipViewDelegate> delegate_;
  Point pointerTip_;
  bool pointsUp_ = true;
  std::shared_ptr<Timer> dismissTimer_;
  CancelToken token_;
};

}  // namespace platform
