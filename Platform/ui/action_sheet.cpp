/*
 * Models a sheet of buttons that, once shown, is held in a per-platform registry of shown sheets,
 * newest last, until a press or a dismissal removes it. Pressing or dismissing first clears the
 * visible flag, then calls the weakly held delegate around the removal. Because those paths and
 * showing use shared_from_this, a sheet must be owned by a shared_ptr first.
 */
#include "Platform/ui/action_sheet.h"

#include <algorithm>

#include "Platform/base/context.h"
#include "Platform/ui/view.h"

namespace platform {

namespace {
std::vector<std::shared_ptr<ActionSheet>>& Registry() {
  struct Tag;
  return PlatformValue<Tag, std::vector<std::shared_ptr<ActionSheet>>>();
}
}  // namespace

ActionSheet::ActionSheet(std::optional<std::string> title,
                         std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
  if (destructiveButtonTitle) {
    destructiveIndex_ = 0;
    buttons_.push_back(*destructiveButtonTitle);
  }
  for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
  if (cancelButtonTitle) {
    // Example: destructive "Delete", others "A" and "B", and cancel "Cancel" give indices 0, 1, 2
    // and 3, with the cancel index 3.
    cancelIndex_ = int(buttons_.size());
    buttons_.push_back(*cancelButtonTitle);
  }
}

int ActionSheet::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  return int(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return {};
  return buttons_[std::size_t(index)];
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  if (visible_) return;
  visible_ = true;
  shownIn_ = view;
  // The registry's shared_ptr keeps the sheet alive while it is shown, even when nothing else owns
  // it.
  Registry().push_back(shared_from_this());
  View::markDisplayChanged();
}

void ActionSheet::removeFromRegistry() {
  visible_ = false;
  View::markDisplayChanged();
  std::erase_if(Registry(),
                [this](const std::shared_ptr<ActionSheet>& s) { return s.get() == this; });
}

bool ActionSheet::press(int buttonIndex) {
  if (!visible_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return false;
  // Holds the sheet while the delegate runs, since removeFromRegistry may drop its last owner.
  auto keep = shared_from_this();
  // Cleared before the callbacks, so a press from inside the delegate finds the sheet not visible
  // and returns false.
  visible_ = false;
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, buttonIndex);
  if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, buttonIndex);
  removeFromRegistry();
  if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, buttonIndex);
  return true;
}

bool ActionSheet::pressButtonWithTitle(const std::string& title) {
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  return press(int(it - buttons_.begin()));
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
  if (!visible_) return;
  auto keep = shared_from_this();
  visible_ = false;
  if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, buttonIndex);
  removeFromRegistry();
  if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, buttonIndex);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return Registry(); }

std::shared_ptr<ActionSheet> ActionSheet::topSheet() {
  return Registry().empty() ? nullptr : Registry().back();
}

void ActionSheet::resetRegistry() {
  // The moved-from vector is cleared to be sure it is empty. Sheets that only the old registry
  // held are freed when old goes out of scope, and no delegate is called.
  auto old = std::move(Registry());
  Registry().clear();
  for (auto& s : old) s->visible_ = false;
}

}  // namespace platform
