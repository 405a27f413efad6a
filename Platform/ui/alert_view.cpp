/*
 * Models an alert with a title, a message and buttons that, once shown, is held in a per-platform
 * registry, newest last, until it is pressed or dismissed. Each show is also reported to an
 * optional show observer kept per platform. Pressing or dismissing clears the visible flag and
 * calls the weakly held delegate around the removal from the registry. Those paths use
 * shared_from_this, so an alert must be owned by a shared_ptr.
 */
#include "Platform/ui/alert_view.h"

#include <algorithm>

#include "Platform/base/context.h"
#include "Platform/ui/view.h"

namespace platform {

namespace {
std::vector<std::shared_ptr<AlertView>>& Registry() {
  struct Tag;
  return PlatformValue<Tag, std::vector<std::shared_ptr<AlertView>>>();
}
std::function<void(AlertView&)>& ShowObserver() {
  struct Tag;
  return PlatformValue<Tag, std::function<void(AlertView&)>>();
}
}  // namespace

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  if (cancelButtonTitle) {
    buttons_.push_back(*cancelButtonTitle);
    cancelIndex_ = 0;
  }
  for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

int AlertView::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  return static_cast<int>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return {};
  return buttons_[static_cast<std::size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const {
  // Examples: a cancel button at 0 with three buttons gives 1, and no cancel button with two
  // buttons gives 0. A lone cancel button, or no buttons at all, gives -1.
  int first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

void AlertView::show() {
  if (visible_) return;
  visible_ = true;
  Registry().push_back(shared_from_this());
  View::markDisplayChanged();
  // The observer sees the alert only after it is registered and marked visible.
  if (auto& fn = ShowObserver()) fn(*this);
}

void AlertView::removeFromRegistry() {
  visible_ = false;
  View::markDisplayChanged();
  std::erase_if(Registry(),
                [this](const std::shared_ptr<AlertView>& a) { return a.get() == this; });
}

bool AlertView::press(int buttonIndex) {
  if (!visible_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return false;
  auto keep = shared_from_this();
  // Not pressable twice, even from inside the delegate.
  visible_ = false;
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, buttonIndex);
  // The delegate is locked again for each call, so a delegate released during an earlier callback
  // is skipped.
  if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, buttonIndex);
  removeFromRegistry();
  if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, buttonIndex);
  return true;
}

bool AlertView::pressButtonWithTitle(const std::string& title) {
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  return press(static_cast<int>(it - buttons_.begin()));
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
  if (!visible_) return;
  auto keep = shared_from_this();
  visible_ = false;
  if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, buttonIndex);
  // buttonIndex is not checked against the buttons, and the delegate receives it as given.
  removeFromRegistry();
  if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, buttonIndex);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return Registry(); }

std::shared_ptr<AlertView> AlertView::topAlert() {
  auto& r = Registry();
  return r.empty() ? nullptr : r.back();
}

void AlertView::resetRegistry() {
  auto old = std::move(Registry());
  // Clears the moved-from vector. No delegate hears of the forgotten alerts, and any with no other
  // owner are freed, with their keepAlive owner, when old is destroyed.
  Registry().clear();
  for (auto& a : old) a->visible_ = false;
}

void AlertView::setShowObserver(std::function<void(AlertView&)> fn) {
  ShowObserver() = std::move(fn);
}

}  // namespace platform
