/*
 * Loads the signed-in user's follow list from NETFollower a page at a time and shows each answered
 * page as one table section. beginToReloadData asks for the page numbered by pagesAnswered_; a
 * refresh first clears the pages, the counter and the listed ids. doneGetFollower drops users
 * already listed, appends the rest as a new section and adds the pull-up footer only after a full
 * page. Cells come from the prototypes registered in registerPrototypes and are filled through
 * their tags. followStateChanged edits the stored users in place and reloads the table.
 */
#include "Interface/Scene/FollowListScene.h"

#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/UIFollowButton.h"
#include "Interface/View/UIUserFaceView.h"
#include "Platform/base/weak.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

namespace {

const platform::Color kDark = platform::Color::rgb255(51, 51, 51);
const platform::Color kGrey = platform::Color::rgb255(136, 136, 136);
const platform::Color kRed = platform::Color::rgb255(233, 58, 54);

// A user row: the face at the left, the name beside it, the follow button at the right.
std::shared_ptr<platform::TableViewCell> MakeUserCell(const std::string& identifier) {
  using platform::Rect;
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default,
                                                        identifier);
  // The cell is sized 320 wide so the fixed frames below fit; the autoresizing masks then fit them
  // to the real width.
  cell->setFrame(Rect(0, 0, 320, FollowListScene::kRowHeight));
  auto content = cell->contentView();

  auto face = std::make_shared<UIUserFaceView>(Rect(12, 8, 44, 44));
  face->setTag(FollowListScene::kTagFace);
  face->setContentMode(platform::ContentMode::ScaleAspectFill);
  face->setClipsToBounds(true);
  // Half of the 44-point side, with clipping on, so the face shows as a circle; the placeholder
  // image stays until a user is set.
  face->layer().cornerRadius = 22;
  face->setImage(platform::Image::named(UIUserFaceView::kPlaceholderImage));
  content->addSubview(face);

  // The name runs from x 66 (12 margin + 44 face + 10 gap) to 214, 8 points short of the button,
  // and takes any extra width.
  auto name = std::make_shared<platform::Label>(Rect(66, 0, 148, FollowListScene::kRowHeight));
  name->setTag(FollowListScene::kTagName);
  name->setFont(platform::Font::boldSystemFont(15));
  name->setTextColor(kDark);
  name->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
  content->addSubview(name);

  // The button ends at x 308, leaving 12 points at the right like the face's left margin; the
  // flexible left margin keeps that gap on wider cells.
  auto follow = std::make_shared<UIFollowButton>(Rect(222, 15, 86, 30));
  follow->setTag(FollowListScene::kTagFollow);
  follow->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
  content->addSubview(follow);
  return cell;
}

// The row of an empty list: a line of text, in the brand colour when a tap invites friends.
std::shared_ptr<platform::TableViewCell> MakeEmptyCell(const std::string& text, bool invites) {
  using platform::Rect;
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default,
                                                        FollowListScene::kEmptyCell);
  cell->setFrame(Rect(0, 0, 320, FollowListScene::kRowHeight));
  // Only an inviting row highlights when tapped.
  if (!invites) cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
  auto label = std::make_shared<platform::Label>(Rect(15, 0, 290, FollowListScene::kRowHeight));
  label->setAccessibilityIdentifier("follow.empty");
  label->setFont(platform::Font::systemFont(14));
  label->setTextColor(invites ? kRed : kGrey);
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setNumberOfLines(2);
  label->setText(text);
  label->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
  cell->contentView()->addSubview(label);
  return cell;
}

}  // namespace

void FollowListScene::registerPrototypes(platform::TableView& table, const std::string& userCell,
                                         const std::string& emptyText, bool emptyRowInvites) {
  table.registerCellClass(userCell, [](const std::string& id) { return MakeUserCell(id); });
  // The text and the invite flag are captured by value now, so later placeholder cells keep them;
  // the reuse identifier is ignored because the name is fixed.
  table.registerCellClass(kEmptyCell, [emptyText, emptyRowInvites](const std::string&) {
    return MakeEmptyCell(emptyText, emptyRowInvites);
  });
}

void FollowListScene::viewDidLoad() {
  // The indicator is made and started before the base setup, so it covers the screen during the
  // first load.
  indicator_ = UIGrayActivityIndicator::initWithParent(view());
  indicator_->startAnimating();
  // The view is made the size of the screen and then fitted under the bar: the overlay follows.
  const unsigned fill = platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight;
  indicator_->setAutoresizingMask(fill);
  if (auto spinner = indicator_->spinner()) spinner->setAutoresizingMask(fill);
  RefreshTableScene::viewDidLoad();
  navigationItem()->setTitle(titleText());
  auto self = platform::SharedFrom(this);
  auto table = tableView();
  table->setAccessibilityIdentifier("follow.list");
  table->setRowHeight(kRowHeight);
  // The prototypes must be registered before any reload dequeues cells.
  registerPrototypes(*table, userCellIdentifier(), emptyText(), emptyRowInvites());
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
  // Attaches the table to the refresh machinery and adds the pull-down header.
  initWithScrollView(table, self);
  // The first load starts from page 0, just like a pull-down refresh.
  beginToReloadData(0);
  addHomeButton();
}

void FollowListScene::viewWillAppear(bool animated) {
  RefreshTableScene::viewWillAppear(animated);
  setScreenName(screenName());
}

void FollowListScene::beginToReloadData(int direction) {
  // Marks the scene busy, so the header and footer report a load in progress until
  // finishReloadingData.
  setReloading(true);
  auto request = std::make_shared<NETFollower>();
  request->delegate = platform::SharedFrom(this);
  // With pages_ null the table shows one section with no rows (not the placeholder) until the
  // reply arrives.
  if (direction == 0) {
    pages_.reset();
    pagesAnswered_ = 0;
    listedIDs_.clear();
    if (auto table = tableView()) table->reloadData();
  }
  // Asks for page pagesAnswered_, which is 0 after a reset, and passes an empty id when none is
  // stored.
  request->getFollower(UserDataManager::Instance()->getUserID().value_or(""), kPageSize,
                       pagesAnswered_, isFrom());
}

void FollowListScene::doneGetFollower(const std::vector<std::shared_ptr<UserData>>& users) {
  removeFooterView();
  // Made on the first reply, so an empty first reply leaves an empty Pages and the placeholder
  // row.
  if (!pages_) pages_ = std::make_shared<Pages>();
  // Only a reply with users advances the counter, so an empty reply leaves the same page index to
  // be asked for again.
  if (!users.empty()) ++pagesAnswered_;
  std::vector<std::shared_ptr<UserData>> page;
  for (const auto& user : users) {
    const std::string id = user && user->user_id ? *user->user_id : std::string();
    // A user with no id is always kept; a repeated id is skipped. For example, if page 1 starts
    // with the last user of page 0, that user is not listed again.
    if (!id.empty() && !listedIDs_.insert(id).second) continue;
    page.push_back(user);
  }
  // A page left empty after skipping adds no section, so sections can number fewer than
  // pagesAnswered_.
  if (!page.empty()) pages_->push_back(std::move(page));
  auto table = tableView();
  table->reloadData();
  // This tests the raw reply size: 30 users, even all duplicates, bring the footer back, while 12
  // users mark the end of the list.
  if (users.size() >= static_cast<std::size_t>(kPageSize)) {
    // The footer goes below the rows as they now stand.
    table->layoutIfNeeded();
    setFooterView();
  }
  finishReloadingData();
  if (indicator_) indicator_->stopAnimating();
}

void FollowListScene::failedGetFollower() {
  // The pages and counter are kept, so a later pull-down refresh starts cleanly; a failed first
  // load leaves the table empty with no placeholder.
  getNextPageView();
  if (indicator_) indicator_->stopAnimating();
}

void FollowListScene::getNextPageView() {
  removeFooterView();
  finishReloadingData();
}

void FollowListScene::followStateChanged(const std::string& userID, bool following) {
  if (!pages_) return;
  bool changed = false;
  for (auto& page : *pages_) {
    for (auto& user : page) {
      // A user without an id never matches, and a user already in that state is left alone, so
      // changed is set only by a real change.
      if (!user || user->user_id != userID || user->isFollow == following) continue;
      user->isFollow = following;
      changed = true;
    }
  }
  // The table reloads only when a row really changed.
  if (!changed) return;
  if (auto table = tableView()) table->reloadData();
}

int FollowListScene::numberOfSectionsInTableView(platform::TableView&) {
  // One section while nothing is loaded (0 rows) or the list is empty (the placeholder row);
  // otherwise one section per page.
  return pages_ && !pages_->empty() ? static_cast<int>(pages_->size()) : 1;
}

int FollowListScene::numberOfRowsInSection(platform::TableView&, int section) {
  if (!pages_) return 0;
  if (pages_->empty()) return 1;
  if (section < 0 || section >= static_cast<int>(pages_->size())) return 0;
  return static_cast<int>((*pages_)[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<UserData> FollowListScene::userAt(const platform::IndexPath& ip) const {
  // An empty Pages has no section 0, so the placeholder row maps to null here, as does a null
  // entry inside a page.
  if (!pages_ || ip.section < 0 || ip.section >= static_cast<int>(pages_->size())) return nullptr;
  const auto& page = (*pages_)[static_cast<std::size_t>(ip.section)];
  if (ip.row < 0 || ip.row >= static_cast<int>(page.size())) return nullptr;
  return page[static_cast<std::size_t>(ip.row)];
}

std::shared_ptr<platform::TableViewCell> FollowListScene::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  auto user = userAt(ip);
  // A null user, placeholder or null entry alike, gets the placeholder cell.
  if (!user) return tv.dequeueReusableCellWithIdentifier(kEmptyCell, ip);
  auto cell = tv.dequeueReusableCellWithIdentifier(userCellIdentifier(), ip);
  // The dynamic casts skip any tagged view of an unexpected type instead of failing.
  if (auto face = std::dynamic_pointer_cast<UIUserFaceView>(cell->viewWithTag(kTagFace)))
    face->setUserData(user);
  if (auto name = std::dynamic_pointer_cast<platform::Label>(cell->viewWithTag(kTagName)))
    name->setText(user->name.value_or(""));
  if (auto follow = std::dynamic_pointer_cast<UIFollowButton>(cell->viewWithTag(kTagFollow)))
    follow->initWithUserData(user);
  return cell;
}

void FollowListScene::didSelectRowAtIndexPath(platform::TableView& tv,
                                              const platform::IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  // In an empty list only the placeholder at (0, 0) reacts, through onEmptyRow.
  if (pages_ && pages_->empty()) {
    if (ip.section == 0 && ip.row == 0) onEmptyRow();
    return;
  }
  auto user = userAt(ip);
  // Rows without a usable id open nothing.
  if (!user || !user->user_id || user->user_id->empty()) return;
  auto nav = navigationController();
  if (!nav) return;
  auto profile = std::make_shared<SceneProfile>();
  profile->setUserID(*user->user_id);
  nav->pushViewController(profile, true);
}
