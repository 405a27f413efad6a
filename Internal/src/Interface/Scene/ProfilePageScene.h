#pragma once
// What the own page (`SceneMyPage`) and another user's page (`SceneProfile`) share: a table of the
// profile header ("ProfileTopCell") over post rows ("posts"), rows that cannot be selected and no
// section headers or footers, and one player whose items are the listed posts' voices in order.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Interface/Scene/RefreshTableScene.h"

class AudioManager;
class PostData;

class ProfilePageScene : public RefreshTableScene {
 public:
  ~ProfilePageScene() override;

  std::optional<double> heightForHeaderInSection(platform::TableView&, int) override { return 0; }
  std::optional<double> heightForFooterInSection(platform::TableView&, int) override { return 0; }

  // The players of the post rows.
  std::shared_ptr<AudioManager> audioManager;

 protected:
  // Registers the header and post cells on the table (named `accessibilityId`) and makes this
  // scene its data source and delegate.
  void setUpTable(const std::string& accessibilityId);
  // Rebuilds the player items: item i is the voice of the i-th post of `pages`, in order.
  void setPlayerItems(const std::vector<const std::vector<std::shared_ptr<PostData>>*>& pages);
};
