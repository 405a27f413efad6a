/*
 * Shows the signed-in user's own posts as a paged table. Section 0 is the profile header, and each
 * later section is one loaded page of posts. beginToReloadData asks for the next page, and
 * doneOneParseJSON_has_next_page appends it after dropping posts whose id is already listed, then
 * rebuilds the player items and the footer. itemNumber turns a (page, row) pair into one flat
 * index shared by the cells and the player items, so soundRefresh runs after every change to the
 * pages. Share and delete requests come from the post cells. A deletion removes the row, and the
 * section too when its page empties.
 */
#include "Interface/Scene/SceneMyPage.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Interface/MainStoryboard.h"
#include "Interface/View/ProfileTopCell.h"
#include "Location/MyLocation.h"
#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/storyboard.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/Coord2D.h"
#include "Services/CustomAlertView.h"
#include "Services/FaceBook.h"
#include "Services/JSONHelper.h"
#include "Services/Line.h"
#include "Services/NETMessageDelete.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/TwitterController.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserData.h"
#include "Voice/AudioManager.h"

namespace {

// Shorthand for a localized string.
std::string L(const std::string& key) { return platform::LocalizedString(key); }

// Empty when there is no post, no id, or no text form of the id; empty ids are not deduplicated.
std::string IdText(const std::shared_ptr<PostData>& post) {
  return post && post->dataID ? json_helper::Text(*post->dataID).value_or("") : "";
}

// Null when no own record is loaded.
std::shared_ptr<UserData> OwnUser() {
  auto mine = UserDataManager::Instance()->mineData();
  return mine ? mine->userData : nullptr;
}

}  // namespace

void SceneMyPage::viewDidLoad() {
  RefreshTableScene::viewDidLoad();
  setUpTable("mypage.table");
  navigationItem()->setTitle(L("MyPage"));
  addHomeButton();

  initWithScrollViewNoHeader(tableView(), platform::SharedFrom(this));
  UserDataManager::Instance()->updateMyProfileAsync();
  // The player exists before any page can arrive.
  audioManager = std::make_shared<AudioManager>();
  // Asks for the first page; soundRefresh then sets the player items for zero pages.
  beginToReloadData(1);
  soundRefresh();
}

void SceneMyPage::viewDidAppear(bool animated) {
  setScreenName("SceneMyPage");
  RefreshTableScene::viewDidAppear(animated);
  // The first appearance only sets isAppeared. Later appearances drop the cached header so
  // headerCell makes it again.
  if (isAppeared) {
    // The header is made again from the record as it is now (after editing the account).
    viewProfileTopCell.reset();
    if (auto table = tableView()) table->reloadData();
  }
  isAppeared = true;
}

// ---- paging

void SceneMyPage::beginToReloadData(int direction) {
  // Only direction 1 (loading more) is handled.
  if (direction != 1) return;
  // One page at a time: a second pull while a page loads would ask for the same page again.
  if (reloading()) return;
  setReloading(true);
  auto request = std::make_shared<NETMessageGet>();
  // Sends the user id (an empty string when there is none), pagesLoaded_ and kPageSize. This
  // screen is the delegate, so the answer comes to doneOneParseJSON_has_next_page or failedAccess.
  request->doAccessUserLimit(nlohmann::json(UserDataManager::Instance()->getUserID().value_or("")),
                             pagesLoaded_, kPageSize,
                             std::shared_ptr<JSONDelegate>(platform::SharedFrom(this)));
}

void SceneMyPage::doneOneParseJSON_has_next_page(const PostArray& posts, bool hasNextPage) {
  finishReloadingData();
  // Counts every answered page, even one made only of duplicates, so the next request moves on.
  ++pagesLoaded_;
  if (!arrayMyPost) arrayMyPost.emplace();
  PostArray page;
  for (const auto& post : posts) {
    if (!post) continue;
    const std::string id = IdText(post);
    // A false insert means the id is already listed: an id from page 0 returned again on page 1 is
    // skipped.
    if (!id.empty() && !listedIDs_.insert(id).second) continue;
    page.push_back(post);
  }
  // A page left empty adds no section, so sections map one-to-one onto stored pages.
  if (!page.empty()) arrayMyPost->push_back(std::move(page));
  soundRefresh();
  auto table = tableView();
  table->reloadData();
  // The footer stays only while the service reports another page.
  if (hasNextPage) {
    // The footer goes below the content as it now stands.
    table->layoutIfNeeded();
    setFooterView();
  } else {
    removeFooterView();
  }
}

void SceneMyPage::failedAccess() {
  // Clears reloading, so a later pull can try again.
  removeFooterView();
  finishReloadingData();
}

// ---- the table

int SceneMyPage::numberOfSectionsInTableView(platform::TableView&) {
  // The header section plus one section per page: two pages give 3.
  return 1 + (arrayMyPost ? static_cast<int>(arrayMyPost->size()) : 0);
}

int SceneMyPage::numberOfRowsInSection(platform::TableView&, int section) {
  if (section == 0) return 1;
  // A section out of range has no rows.
  if (!arrayMyPost || section < 1 || section > static_cast<int>(arrayMyPost->size())) return 0;
  return static_cast<int>((*arrayMyPost)[static_cast<std::size_t>(section - 1)].size());
}

std::shared_ptr<ProfileTopCell> SceneMyPage::headerCell(platform::TableView& tv) {
  // One header is kept in viewProfileTopCell and refilled with the own record on each call. The
  // result is null when the dequeued cell is not a ProfileTopCell.
  if (!viewProfileTopCell)
    viewProfileTopCell = std::dynamic_pointer_cast<ProfileTopCell>(
        tv.dequeueReusableCellWithIdentifier(ProfileTopCell::kNibName, platform::IndexPath{0, 0}));
  if (!viewProfileTopCell) return nullptr;
  auto header = viewProfileTopCell;
  header->setUserData(OwnUser(), true);
  header->setBackgroundColor(platform::Color::clear());
  header->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
  header->setUserInteractionEnabled(true);
  header->setSeparatorInset({0, 0, 0, 0});
  // The flag stops the buttons from getting the same target again each time the header is
  // refilled.
  if (!header->isTargetSet()) {
    const auto connect = [&](const std::weak_ptr<platform::Button>& weak, const char* action,
                             void (SceneMyPage::*fn)()) {
      // A button that is already gone is skipped.
      if (auto button = weak.lock())
        button->addTarget(this, action,
                          platform::ActionFor<platform::Control>(
                              this, [fn](SceneMyPage& s, platform::Control&) { (s.*fn)(); }),
                          platform::ControlEventTouchUpInside);
    };
    connect(header->buttonToFollow, "onFollow:", &SceneMyPage::onFollow);
    connect(header->buttonFollower, "onFollower", &SceneMyPage::onFollower);
    connect(header->buttonSetting, "onSetting", &SceneMyPage::onSetting);
    header->setIsTargetSet(true);
  }
  return header;
}

std::shared_ptr<platform::TableViewCell> SceneMyPage::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  if (ip.section == 0) {
    if (auto header = headerCell(tv)) return header;
    // Without a header, a plain "Cell" fills section 0.
    return tv.dequeueReusableCellWithIdentifier("Cell", ip);
  }
  auto cell = std::dynamic_pointer_cast<UIPostDataFirstCell>(
      tv.dequeueReusableCellWithIdentifier("posts", ip));
  // If the dequeued cell is not a post cell, a plain cell is returned instead.
  if (!cell) return tv.dequeueReusableCellWithIdentifier("Cell", ip);
  const int page = ip.section - 1;
  // An index past the stored pages or rows returns the cell unfilled.
  if (!arrayMyPost || page >= static_cast<int>(arrayMyPost->size())) return cell;
  const auto& posts = (*arrayMyPost)[static_cast<std::size_t>(page)];
  if (ip.row < 0 || ip.row >= static_cast<int>(posts.size())) return cell;
  cell->isShareEnable = true;
  cell->buttonDelete->setHidden(false);
  cell->setDelegate(std::weak_ptr<UIPostDataFirstCellDelegate>(platform::SharedFrom(this)));
  cell->audioManager = audioManager;
  // A flat index across pages, so the cell and the player name the same item.
  cell->soundIndex = itemNumber(page, ip.row);
  cell->setPostData(posts[static_cast<std::size_t>(ip.row)]);
  cell->setSeparatorInset({0, 0, 0, 0});
  cell->updateConstraintsIfNeeded();
  cell->layoutIfNeeded();
  return cell;
}

std::optional<double> SceneMyPage::heightForRowAtIndexPath(platform::TableView& tv,
                                                           const platform::IndexPath& ip) {
  if (ip.section == 0) {
    auto header = headerCell(tv);
    // The header's own height, or 0 without a header; post rows have the fixed kPostRowHeight.
    return header ? header->height() : 0;
  }
  return kPostRowHeight;
}

// ---- players

std::int32_t SceneMyPage::itemNumber(int page, int row) const {
  // Sums the sizes of the pages before page, then adds row. With pages of 10 and 7, page 1 row 2
  // gives 12. Pages past the end add nothing.
  std::int32_t n = 0;
  if (arrayMyPost)
    for (int k = 0; k < page && k < static_cast<int>(arrayMyPost->size()); ++k)
      n += static_cast<std::int32_t>((*arrayMyPost)[static_cast<std::size_t>(k)].size());
  return n + row;
}

void SceneMyPage::soundRefresh() {
  // Pointers into arrayMyPost in page order, so the player's order matches itemNumber.
  std::vector<const PostArray*> pages;
  if (arrayMyPost)
    for (const auto& page : *arrayMyPost) pages.push_back(&page);
  setPlayerItems(pages);
}

// ---- the header's buttons

void SceneMyPage::pushScene(const std::string& identifier) {
  // Does nothing without a navigation controller, or when the identifier makes no scene.
  auto nav = navigationController();
  if (!nav) return;
  auto board = platform::Storyboard::named(MainStoryboard::kName);
  if (auto scene = board->instantiateViewControllerWithIdentifier(identifier))
    nav->pushViewController(scene, true);
}

void SceneMyPage::onFollow() { pushScene("FollowScene"); }
void SceneMyPage::onFollower() { pushScene("FollowerScene"); }
void SceneMyPage::onSetting() { pushScene("SceneSetting"); }

// ---- sharing

bool SceneMyPage::requestShare(UIPostDataFirstCell& cell) {
  auto sheet = std::make_shared<platform::ActionSheet>(
      L("Share"), std::weak_ptr<platform::ActionSheetDelegate>(platform::SharedFrom(this)),
      L("Cancel"), std::nullopt, std::vector<std::string>{L("Facebook"), L("Twitter"), L("Line")});
  sheet->setStyle(platform::ActionSheet::Style::BlackTranslucent);
  sheet->showInView(view());
  // Keeps the post's address for the sheet's answer; it is empty when the post has none.
  post_url = cell.postData && cell.postData->post_url ? *cell.postData->post_url : std::string();
  return true;
}

void SceneMyPage::clickedButtonAtIndex(platform::ActionSheet&, int buttonIndex) {
  // After the sheet has gone; with the address of the post the sheet was shown for.
  platform::Timer::schedule(
      kShareDelay, false,
      platform::BindWeak(this, [buttonIndex, url = post_url](SceneMyPage* self) {
        self->share(buttonIndex, url);
      }));
}

void SceneMyPage::share(int buttonIndex, const std::string& url) {
  // keep holds the screen for the whole share.
  auto keep = platform::SharedFrom(this);
  auto where = MyLocation::Instance()->getNowLocation();
  const std::string message = platform::Fmt(L("ShareMessage"), "TAVRI", url);
  std::string action;
  // Indices follow the sheet's order: 0 Facebook, 1 Twitter, 2 LINE. Any other index sends no
  // event. The success alert shows only when the service call reports success, but the event is
  // sent either way.
  switch (buttonIndex) {
    case 0:
      if (FaceBook::Instance()->post(message, url))
        std::make_shared<CustomAlertView>()->okOnly("", L("PostEndMessage"));
      action = "onFacebook";
      break;
    case 1:
      if (TwitterController::Instance()->presentSelectAccountFromViewWithMessage(
              view(), message, where->latitude(), where->longitude()))
        std::make_shared<CustomAlertView>()->okOnly("", L("PostEndMessage"));
      action = "onTweet";
      break;
    case 2:
      // Without LINE there is an alert and no event.
      if (!Line::isLineInstalled()) {
        std::make_shared<CustomAlertView>()->okOnly("", L("LINE is not installed."));
        return;
      }
      Line::shareText(message);
      action = "onLine";
      break;
    default:
      return;
  }
  AnalyticsWrapper::sendEventWithCategory("Share", action, "MyPage");
}

// ---- deleting

std::optional<std::pair<int, int>> SceneMyPage::find(const std::shared_ptr<PostData>& post) const {
  // Matches by pointer, not by id, and gives the page and the row.
  if (!arrayMyPost || !post) return std::nullopt;
  for (std::size_t k = 0; k < arrayMyPost->size(); ++k) {
    const auto& page = (*arrayMyPost)[k];
    auto it = std::find(page.begin(), page.end(), post);
    if (it != page.end())
      return std::make_pair(static_cast<int>(k), static_cast<int>(it - page.begin()));
  }
  return std::nullopt;
}

void SceneMyPage::requestDeletePostData(UIPostDataFirstCell&,
                                        const std::shared_ptr<PostData>& post) {
  // An unlisted post is ignored. Running the main loop for kIndicatorTime lets the indicator draw
  // before the blocking delete.
  if (!find(post)) return;
  auto keep = platform::SharedFrom(this);
  auto indicator = getIndicator();
  if (indicator) indicator->startAnimating();
  platform::RunLoop::main().runFor(kIndicatorTime);
  // A post the service no longer holds (deleted on another device) is as good as deleted: its
  // row goes too, rather than staying without a word.
  auto request = std::make_shared<NETMessageDelete>();
  const bool deleted =
      request->deleteSync(post->dataID ? *post->dataID : nlohmann::json()) || request->gone();
  auto table = tableView();
  // Found again: the list may have changed while the indicator showed.
  if (auto at = find(post); deleted && at) {
    auto& pages = *arrayMyPost;
    auto& page = pages[static_cast<std::size_t>(at->first)];
    page.erase(page.begin() + at->second);
    // Forgetting the id lets a later page list it again.
    listedIDs_.erase(IdText(post));
    const int section = at->first + 1;
    // The row goes first, then the section once its page is empty, so the pages match the table at
    // each step.
    table->deleteRowsAtIndexPaths({{section, at->second}},
                                  platform::TableViewRowAnimation::Automatic);
    if (page.empty()) {
      pages.erase(pages.begin() + at->first);
      table->deleteSections({section}, platform::TableViewRowAnimation::Automatic);
    }
  }
  // The player items and the table are rebuilt in every case, even when nothing was removed.
  soundRefresh();
  table->reloadData();
  if (indicator) indicator->stopAnimating();
}

void SceneMyPage::doneUserDataUpdate() {
  // headerCell refills the cached header with the own record, so a reload shows the updated
  // profile.
  if (auto table = tableView()) table->reloadData();
}
