/*
 * Builds bar button items, one factory for each kind of content, with system items titled in the
 * device's language. Target-actions are kept in a TargetActionList and run by sendAction.
 */
#include "Platform/ui/navigation_item.h"

#include "Platform/foundation/system_text.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Style style) {
  auto item = std::make_shared<BarButtonItem>();
  item->title_ = std::move(title);
  item->style_ = style;
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, Style style) {
  auto item = std::make_shared<BarButtonItem>();
  item->image_ = std::move(image);
  item->style_ = style;
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

// Done also takes the Done style; FixedSpace, FlexibleSpace and Action get no title.
std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem system) {
  auto item = std::make_shared<BarButtonItem>();
  item->systemItem_ = system;
  const char* title = nullptr;
  switch (system) {
    case SystemItem::Done:
      title = "Done";
      item->style_ = Style::Done;
      break;
    case SystemItem::Cancel:
      title = "Cancel";
      break;
    case SystemItem::Add:
      title = "+";
      break;
    default:
      break;
  }
  // In the device's language, as the system's own items are.
  if (title) item->title_ = SystemText(title);
  return item;
}

// The width is set after withSystemItem, which leaves it at 0.
std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
  auto item = withSystemItem(SystemItem::FixedSpace);
  item->width_ = width;
  return item;
}

void BarButtonItem::setTarget(const void* target, std::string action, Action fn) {
  actions_.add({target, std::move(action)}, std::move(fn));
}

// A disabled item runs nothing. The item is kept alive in case an action drops its last owner,
// which needs the item to be owned by a shared_ptr, as the factories ensure.
void BarButtonItem::sendAction() {
  if (!enabled_) return;
  auto keep = shared_from_this();
  actions_.send(*this, ~0u);
}

}  // namespace platform
