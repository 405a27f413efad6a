/*
 * Sets up the profile table and loads the shared player for both profile screens. setUpTable
 * registers the header cell, built from its XIB, and the post cell, turns off selection, and makes
 * the scene the table's data source and delegate. setPlayerItems numbers the posts of the given
 * pages one after another, so a post's item index is its position across all listed pages.
 */
#include "Interface/Scene/ProfilePageScene.h"

#include <cstdint>

#include "Interface/View/ProfileTopCell.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Platform/base/weak.h"
#include "Services/PostData.h"
#include "Voice/AudioManager.h"

ProfilePageScene::~ProfilePageScene() {
  // Stopped here so playback does not outlive the screen.
  if (audioManager) audioManager->stop();
}

void ProfilePageScene::setUpTable(const std::string& accessibilityId) {
  auto table = tableView();
  auto self = platform::SharedFrom(this);
  table->setAccessibilityIdentifier(accessibilityId);
  table->registerCellClass(ProfileTopCell::kNibName, [](const std::string& id) {
    std::shared_ptr<platform::TableViewCell> cell = ProfileTopCell::makeFromXIB();
    // The reuse identifier is set only when the XIB gave a cell.
    if (cell) cell->setReuseIdentifier(id);
    return cell;
  });
  table->registerCellClass("posts", [](const std::string& id) {
    return UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, id);
  });
  table->setAllowsSelection(false);
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
}

void ProfilePageScene::setPlayerItems(
    const std::vector<const std::vector<std::shared_ptr<PostData>>*>& pages) {
  if (!audioManager) return;
  // Cleared first so items from an earlier, longer list do not stay behind.
  audioManager->clear();
  std::int32_t item = 0;
  // Null page pointers are skipped without using an index. For example, pages of 3 and 2 posts
  // give items 0 to 4, and the second page's first post is item 3.
  for (const auto* page : pages)
    if (page)
      for (const auto& post : *page) audioManager->setItemURLAt_stringURL(item++, post->soundURL);
}
