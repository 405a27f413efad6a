#pragma once
// The system alert: a title, a message and buttons (the cancel button first, at index 0, when
// there is one). A shown alert is kept by the registry of shown alerts until a button is pressed
// or it is dismissed; its delegate is held weakly, as the phone's alert holds it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  // A button was pressed (before the alert goes away).
  virtual void clickedButtonAtIndex(AlertView& alert, int buttonIndex) {}
  virtual void willDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
  virtual void didDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
};

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  enum class Style { Default, SecureTextInput, PlainTextInput };

  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
            std::optional<std::string> cancelButtonTitle = std::nullopt,
            std::vector<std::string> otherButtonTitles = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::string& message() const { return message_; }
  void setMessage(std::string m) { message_ = std::move(m); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  // Keeps `owner` (a delegate that has no other owner while the alert is up) alive as long as
  // the alert: the registry of shown alerts holds it, so it goes with the alert, never in a cycle.
  void keepAlive(std::shared_ptr<void> owner) { owner_ = std::move(owner); }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  Style alertViewStyle() const { return style_; }
  void setAlertViewStyle(Style s) { style_ = s; }
  // The text typed into a text-input alert.
  const std::string& inputText() const { return inputText_; }
  void setInputText(std::string t) { inputText_ = std::move(t); }

  // Returns the new button's index.
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  // -1 when there is no cancel button.
  int cancelButtonIndex() const { return cancelIndex_; }
  int firstOtherButtonIndex() const;

  // Shows the alert (a shown alert is not shown twice).
  void show();
  bool isVisible() const { return visible_; }

  // The user pressed a button: clickedButtonAtIndex, willDismiss, the alert leaves the registry,
  // didDismiss — all before press returns. False for an index out of range or an alert not shown.
  bool press(int buttonIndex);
  // Presses the first button whose title is `title`.
  bool pressButtonWithTitle(const std::string& title);
  // Dismissal by the program: willDismiss and didDismiss, no clickedButtonAtIndex.
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  // ---- the registry of shown alerts, oldest first
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
  // The most recently shown alert that is still up.
  static std::shared_ptr<AlertView> topAlert();
  // Forgets every shown alert without calling delegates (tests).
  static void resetRegistry();
  // Called after every show (the driver's screenshots and the service log listen).
  static void setShowObserver(std::function<void(AlertView&)> fn);

 private:
  void removeFromRegistry();
  std::string title_;
  std::string message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  std::shared_ptr<void> owner_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  int tag_ = 0;
  Style style_ = Style::Default;
  std::string inputText_;
  bool visible_ = false;
};

}  // namespace platform
