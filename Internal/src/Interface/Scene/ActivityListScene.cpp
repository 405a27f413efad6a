/*
 * Shared set-up and data-source parts of the activity-style lists. The table gets fixed-height
 * ActivityCell rows, a hidden centred text for an empty list, and a pull-down refresh with this
 * scene as delegate. The flags markingAll_ and fetchingOnOpening_ decide how store call-backs and
 * an empty row count are shown.
 */
#include "Interface/Scene/ActivityListScene.h"

#include "Interface/View/ActivityCell.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"

void ActivityListScene::setUpList(const std::string& titleKey, const std::string& emptyKey) {
  navigationItem()->setTitle(platform::LocalizedString(titleKey));
  auto table = tableView();
  emptyLabel_ =
      std::make_shared<platform::Label>(platform::Rect(20, 40, table->bounds().width() - 40, 80));
  emptyLabel_->setText(platform::LocalizedString(emptyKey));
  emptyLabel_->setFont(platform::Font::systemFont(15));
  emptyLabel_->setTextColor(platform::Color::white(0.55));
  emptyLabel_->setTextAlignment(platform::TextAlignment::Center);
  emptyLabel_->setNumberOfLines(0);
  emptyLabel_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
  emptyLabel_->setAccessibilityIdentifier("list.empty");
  emptyLabel_->setHidden(true);
  table->addSubview(emptyLabel_);
  ActivityCell::registerWith(*table);
  table->setRowHeight(ActivityCell::kRowHeight);
  // The scene passes itself as the pull-down's delegate through shared_from_this, so it must
  // already be owned by a shared_ptr here.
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
  cell->setText(text, "");
  cell->setAccessibilityIdentifier(idPrefix + ".row." + std::to_string(ip.row));
  return cell;
}

int ActivityListScene::rowsShown(int rows) {
  // Any row hides the text, and so does an empty list while the opening fetch still runs.
  if (emptyLabel_) emptyLabel_->setHidden(rows > 0 || fetchingOnOpening_);
  return rows;
}

void ActivityListScene::setFetchingOnOpening(bool fetching) { fetchingOnOpening_ = fetching; }

void ActivityListScene::markAllRead(const std::function<void()>& markAll) {
  markingAll_ = true;
  // markingAll_ is true only during this call, so a store call-back made inside it just reloads
  // the table and leaves the pull running.
  markAll();
  markingAll_ = false;
}

void ActivityListScene::storeChanged() {
  if (!markingAll_) finishReloadingData();
  tableView()->reloadData();
}
