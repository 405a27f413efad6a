#include "Interface/Scene/ActivityListScene.h"

#include "Interface/View/ActivityCell.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"

void ActivityListScene::setUpList(const std::string& titleKey) {
  navigationItem()->setTitle(platform::LocalizedString(titleKey));
  auto table = tableView();
  ActivityCell::registerWith(*table);
  table->setRowHeight(ActivityCell::kRowHeight);
  initWithScrollView(table, std::dynamic_pointer_cast<ActivityListScene>(shared_from_this()));
}

std::optional<double> ActivityListScene::heightForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath&) {
  return ActivityCell::kRowHeight;
}

std::shared_ptr<ActivityCell> ActivityListScene::listCell(platform::TableView& tv,
                                                          const platform::IndexPath& ip, bool read,
                                                          const std::optional<std::string>& created,
                                                          const std::string& text,
                                                          const std::string& idPrefix) {
  auto cell = std::dynamic_pointer_cast<ActivityCell>(
      tv.dequeueReusableCellWithIdentifier(ActivityCell::kIdentifier, ip));
  if (!cell) cell = std::make_shared<ActivityCell>();
  cell->setRead(read);
  cell->labelTime()->setText(ActivityCell::TimeText(created));
  cell->labelText()->setText(text);
  cell->setAccessibilityIdentifier(idPrefix + ".row." + std::to_string(ip.row));
  return cell;
}

void ActivityListScene::markAllRead(const std::function<void()>& markAll) {
  markingAll_ = true;
  markAll();
  markingAll_ = false;
}

void ActivityListScene::storeChanged() {
  if (!markingAll_) finishReloadingData();
  tableView()->reloadData();
}
