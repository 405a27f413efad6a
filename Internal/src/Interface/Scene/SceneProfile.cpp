/*
 * Any user's page. The first appearance asks NETUserGet for userID_. doneGetUser builds the header
 * cell, reloads, and only then asks for the user's posts. doneOneParseJSON replaces the post list
 * and rebuilds the player items. The table has no section until the user arrives, then the header
 * section, and a posts section once the posts reply comes. The follower count follows the header's
 * follow button through followChanged, and follows other screens through followStateChanged.
 */
#include "Interface/Scene/SceneProfile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Interface/View/ProfileTopCell.h"
#include "Interface/View/UIFollowButton.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Platform/base/format.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Services/CustomAlertView.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserData.h"
#include "Voice/AudioManager.h"

SceneProfile::~SceneProfile() {
  // A page closed while its user loads leaves nothing spinning.
  if (indicator && !userData) indicator->stopAnimating();
}

void SceneProfile::viewDidLoad() {
  RefreshTableScene::viewDidLoad();
  setUpTable("profile.table");
  indicator = getIndicator();
  if (indicator) indicator->startAnimating();
  addHomeButton();
  // One AudioManager is shared by every post cell; cellForRowAtIndexPath hands it to each.
  audioManager = std::make_shared<AudioManager>();
}

void SceneProfile::viewDidAppear(bool animated) {
  // didLoaded stops later appearances, such as a return from a pushed detail, from asking for the
  // user again.
  if (!didLoaded) {
    auto request = std::make_shared<NETUserGet>();
    request->delegate = platform::SharedFrom(this);
    request->getUser(userID_);
    didLoaded = true;
  }
  setScreenName("ScneProfile");
  RefreshTableScene::viewDidAppear(animated);
}

void SceneProfile::doneGetUser(const std::shared_ptr<UserData>& user) {
  if (!user) {
    failedGetUser();
    return;
  }
  userData = user;
  navigationItem()->setTitle(user->name.value_or(""));
  viewProfileTopCell = ProfileTopCell::makeFromXIB();
  if (viewProfileTopCell) {
    viewProfileTopCell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    viewProfileTopCell->setSeparatorInset({0, 0, 0, 0});
    viewProfileTopCell->setUserData(user, false);
    viewProfileTopCell->height();
    // buttonFollow is weak, so the action is wired only while the button exists; its value change
    // carries the new selected state into followChanged.
    if (auto follow = viewProfileTopCell->buttonFollow.lock())
      follow->addTarget(
          this, "followChanged:",
          platform::ActionFor<platform::Control>(
              this, [](SceneProfile& s, platform::Control& c) { s.followChanged(c.isSelected()); }),
          platform::ControlEventValueChanged);
  }
  if (auto table = tableView()) table->reloadData();
  if (indicator) indicator->stopAnimating();
  auto request = std::make_shared<NETMessageGet>();
  // The posts are asked for by the id the service returned, or by the requested id when the user
  // carries none.
  request->doAccessUserLimit(nlohmann::json(user->user_id.value_or(userID_)), 0, kPostLimit,
                             std::shared_ptr<JSONDelegate>(platform::SharedFrom(this)));
}

void SceneProfile::followChanged(bool following) {
  // The service counts the signed-in user among the followers from now on (or no longer): the
  // header says so at once, as a new page of the user would.
  if (!userData) return;
  // Kept at zero or above: a count of 0 with an unfollow gives max(0, -1) = 0.
  userData->to_user_count = std::max(0, userData->to_user_count + (following ? 1 : -1));
  if (!viewProfileTopCell) return;
  if (auto label = viewProfileTopCell->labelFollower.lock())
    label->setText(platform::Fmt("%d", userData->to_user_count));
}

void SceneProfile::followStateChanged(const std::string& userID, bool following) {
  // Nothing happens without a user, for another user, or when the page already shows that state; a
  // repeated notification of one change therefore moves the count only once.
  if (!userData || userData->user_id != userID || userData->isFollow == following) return;
  userData->isFollow = following;
  followChanged(following);
  if (!viewProfileTopCell) return;
  // Only a visible follow button is redrawn from the new state.
  if (auto follow = viewProfileTopCell->buttonFollow.lock(); follow && !follow->isHidden())
    follow->initWithUserData(userData);
}

void SceneProfile::failedGetUser() {
  // keep holds the page through the pop below, which may drop the navigation controller's
  // reference to it.
  auto keep = platform::SharedFrom(this);
  if (indicator) indicator->stopAnimating();
  std::make_shared<CustomAlertView>()->okOnly("ERROR",
                                              platform::LocalizedString("FailedGetUserMessage"));
  // Only this page leaves: a screen pushed over it meanwhile stays.
  auto nav = navigationController();
  if (nav && nav->topViewController().get() == this) nav->popViewController(true);
}

void SceneProfile::failedGetUserConnection() { failedGetUser(); }

void SceneProfile::doneOneParseJSON(const PostArray& posts) {
  // Each reply replaces the list, and null posts are dropped, so every post row has a post.
  arrayPostData = PostArray();
  for (const auto& post : posts)
    if (post) arrayPostData->push_back(post);
  // Player items are rebuilt after the list, so that item i is the post that cellForRowAtIndexPath
  // shows at row i.
  soundRefresh();
  if (auto table = tableView()) table->reloadData();
}

int SceneProfile::numberOfSectionsInTableView(platform::TableView&) {
  if (!userData) return 0;
  // The posts section appears once a reply came, even an empty one.
  return arrayPostData ? 2 : 1;
}

int SceneProfile::numberOfRowsInSection(platform::TableView&, int section) {
  if (section == 0) return userData ? 1 : 0;
  if (section == 1 && arrayPostData) return static_cast<int>(arrayPostData->size());
  return 0;
}

std::shared_ptr<platform::TableViewCell> SceneProfile::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  if (ip.section == 0) {
    if (viewProfileTopCell) return viewProfileTopCell;
    // Before the header exists, section 0 gets a plain cell.
    return tv.dequeueReusableCellWithIdentifier("Cell", ip);
  }
  auto cell = std::dynamic_pointer_cast<UIPostDataFirstCell>(
      tv.dequeueReusableCellWithIdentifier("posts", ip));
  if (!cell) return tv.dequeueReusableCellWithIdentifier("Cell", ip);
  // A row outside the list gets the cell without a post.
  if (!arrayPostData || ip.row < 0 || ip.row >= static_cast<int>(arrayPostData->size()))
    return cell;
  cell->audioManager = audioManager;
  cell->soundIndex = ip.row;
  cell->setPostData((*arrayPostData)[static_cast<std::size_t>(ip.row)]);
  cell->setSeparatorInset({0, 0, 0, 0});
  // The author's name would open this same page again.
  if (cell->labelName && !cell->labelName->gestureRecognizers().empty())
    cell->labelName->removeGestureRecognizer(cell->labelName->gestureRecognizers().front().get());
  return cell;
}

double SceneProfile::postRowHeight() {
  // One measuring cell, built on first use and reused; measured with no post, so every post row
  // gets the same height.
  if (!viewPostData) viewPostData = UIPostDataFirstCell::initWithFrame(platform::Rect());
  viewPostData->setPostDataForHeight(nullptr);
  viewPostData->updateConstraintsIfNeeded();
  viewPostData->layoutIfNeeded();
  return viewPostData->contentView()->bounds().size.height;
}

std::optional<double> SceneProfile::heightForRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& ip) {
  // The header row has no height until the header cell exists.
  if (ip.section == 0) return viewProfileTopCell ? viewProfileTopCell->height() : 0;
  return postRowHeight();
}

// All the posts go in as one group of player items, or none before the reply.
void SceneProfile::soundRefresh() { setPlayerItems({arrayPostData ? &*arrayPostData : nullptr}); }
