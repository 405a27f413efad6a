#pragma once
// The action sheet: a title and buttons, the destructive button first and the cancel button last
// when they are given in the constructor. Shown sheets are kept in a registry until a button is
// pressed; the delegate is held weakly.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ActionSheet;
class View;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {}
  virtual void willDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}
  virtual void didDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}
};

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
 public:
  enum class Style { Automatic, Default, BlackTranslucent, BlackOpaque };

  ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate = {},
              std::optional<std::string> cancelButtonTitle = std::nullopt,
              std::optional<std::string> destructiveButtonTitle = std::nullopt,
              std::vector<std::string> otherButtonTitles = {});

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
  Style style() const { return style_; }
  void setStyle(Style s) { style_ = s; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }

  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return int(buttons_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int i) { cancelIndex_ = i; }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }

  // Shows the sheet over `view`'s window (the view is remembered for the picture only).
  void showInView(const std::shared_ptr<View>& view);
  bool isVisible() const { return visible_; }
  bool press(int buttonIndex);
  bool pressButtonWithTitle(const std::string& title);
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
  static std::shared_ptr<ActionSheet> topSheet();
  static void resetRegistry();

 private:
  void removeFromRegistry();
  std::optional<std::string> title_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  int destructiveIndex_ = -1;
  Style style_ = Style::Automatic;
  int tag_ = 0;
  bool visible_ = false;
  std::weak_ptr<View> shownIn_;
};

}  // namespace platform
