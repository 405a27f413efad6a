#pragma once
// Bar button items and the navigation item a view controller shows in its navigation bar.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/target_action.h"

namespace platform {

class Image;
class View;

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  enum class Style { Plain, Bordered, Done };
  enum class SystemItem { None, FixedSpace, FlexibleSpace, Done, Cancel, Add, Action };
  using Action = std::function<void(BarButtonItem&)>;

  BarButtonItem() = default;
  static std::shared_ptr<BarButtonItem> withTitle(std::string title, Style style = Style::Plain);
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image,
                                                  Style style = Style::Plain);
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> withSystemItem(SystemItem item);
  // A fixed space of `width` points (negative widths pull the neighbour towards the edge).
  static std::shared_ptr<BarButtonItem> fixedSpace(double width);

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::shared_ptr<Image> image() const { return image_; }
  void setImage(std::shared_ptr<Image> i) { image_ = std::move(i); }
  std::shared_ptr<View> customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
  Style style() const { return style_; }
  void setStyle(Style s) { style_ = s; }
  SystemItem systemItem() const { return systemItem_; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  std::optional<Color> tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> c) { tintColor_ = c; }
  const TextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
  void setTitleTextAttributes(const TextAttributes& a) { titleTextAttributes_ = a; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }

  // The view a bar shows for the item now (pop-up tips point at it).
  std::shared_ptr<View> view() const { return view_.lock(); }
  void setView(std::weak_ptr<View> v) { view_ = std::move(v); }

  // The item's target-action (one per target and action).
  void setTarget(const void* target, std::string action, Action fn);
  // Runs the actions, in the order set (a tap on the item's button).
  void sendAction();
  bool hasAction() const { return !actions_.empty(); }
  const TargetActionList<BarButtonItem>& targetActions() const { return actions_; }

 private:
  std::string title_;
  std::shared_ptr<Image> image_;
  std::shared_ptr<View> customView_;
  Style style_ = Style::Plain;
  SystemItem systemItem_ = SystemItem::None;
  double width_ = 0;
  bool enabled_ = true;
  std::optional<Color> tintColor_;
  TextAttributes titleTextAttributes_;
  int tag_ = 0;
  std::string accessibilityIdentifier_;
  TargetActionList<BarButtonItem> actions_;
  std::weak_ptr<View> view_;
};

class NavigationItem {
 public:
  NavigationItem() = default;
  explicit NavigationItem(std::optional<std::string> title) : title_(std::move(title)) {}

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> t) {
    title_ = std::move(t);
    changed();
  }
  std::shared_ptr<View> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
  }
  const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_.front();
  }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front();
  }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_.clear();
    if (item) left_.push_back(std::move(item));
    changed();
  }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
  }
  // Left items run from the left edge inwards; right items from the right edge inwards.
  void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    left_ = std::move(items);
    changed();
  }
  void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    right_ = std::move(items);
    changed();
  }
  // The item shown on the next screen's back button (absent: the title, or "Back").
  std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
  }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool h) {
    hidesBackButton_ = h;
    changed();
  }

  // Called after every change (the bar showing this item rebuilds its buttons).
  void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::optional<std::string> title_;
  std::shared_ptr<View> titleView_;
  std::vector<std::shared_ptr<BarButtonItem>> left_;
  std::vector<std::shared_ptr<BarButtonItem>> right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBackButton_ = false;
  std::function<void()> onChange_;
};

}  // namespace platform
