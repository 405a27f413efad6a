#pragma once
// The signed-in user's own page: the profile header (counts, face, name, profile text, settings)
// and below it the user's own posts, 100 a page, a further page each time the user pulls up past
// the end. Each post can be played, deleted (after a question) or shared to Facebook, Twitter or
// LINE.
//
//   nav->pushViewController(std::make_shared<SceneMyPage>(), true);
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Interface/Scene/ProfilePageScene.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Platform/ui/action_sheet.h"
#include "Services/JSONDelegate.h"
#include "Services/UserDataManager.h"

class AudioManager;
class PostData;
class ProfileTopCell;

class SceneMyPage : public ProfilePageScene,
                    public RefreshTableSceneDelegate,
                    public JSONDelegate,
                    public UIPostDataFirstCellDelegate,
                    public UserDataManagerDelegate,
                    public platform::ActionSheetDelegate {
 public:
  static constexpr int kPageSize = 100;
  static constexpr double kPostRowHeight = 198;
  // The share waits for the sheet to go.
  static constexpr double kShareDelay = 0.5;
  // The busy indicator gets this long to show before the blocking delete.
  static constexpr double kIndicatorTime = 0.125;

  SceneMyPage() = default;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // direction 1: the next page of own posts; 0 does nothing (there is nothing to pull down).
  void beginToReloadData(int direction) override;
  unsigned implementedCallbacks() const override { return kDoneOneParseJSONHasNextPage; }
  void doneOneParseJSON_has_next_page(const PostArray& posts, bool hasNextPage) override;
  void failedAccess() override;

  int numberOfSectionsInTableView(platform::TableView& tv) override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override;

  // Rebuilds the player items: item i is the voice of the post with item number i.
  void soundRefresh();
  // The player item of the post at `row` of page `page`.
  std::int32_t itemNumber(int page, int row) const;

  // The header's buttons: the follow list, the follower list, the settings.
  void onFollow();
  void onFollower();
  void onSetting();

  // Sharing: the sheet, then the chosen service 0.5 seconds after the sheet's answer.
  bool requestShare(UIPostDataFirstCell& cell) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;
  // Deleting the post the user was asked about (found again by identity; nothing when it is gone).
  void requestDeletePostData(UIPostDataFirstCell& cell,
                             const std::shared_ptr<PostData>& post) override;
  void doneUserDataUpdate() override;

  // The own posts loaded so far, one array a page; absent until the first reply.
  std::optional<std::vector<PostArray>> arrayMyPost;
  std::shared_ptr<ProfileTopCell> viewProfileTopCell;
  bool isAppeared = false;
  std::string post_url;

 private:
  std::shared_ptr<ProfileTopCell> headerCell(platform::TableView& tv);
  void pushScene(const std::string& identifier);
  void share(int buttonIndex, const std::string& url);
  // Where `post` is listed now (page, row), by identity.
  std::optional<std::pair<int, int>> find(const std::shared_ptr<PostData>& post) const;

  // Pages answered so far: the next page to ask, whatever deletions did to the list.
  int pagesLoaded_ = 0;
  // The ids listed, so that a page shifted by new or deleted posts adds no post twice.
  std::set<std::string> listedIDs_;
};
