/*
 * Shows one post and its comments as a table above a toolbar of play-all, comment and like. The
 * sections are the post row, one section per loaded comment page, and the more row last. The more
 * row fetches pages and hands them to responseComment, which files them into postData's page list,
 * or to refillLastPage when a fetched page is asked for again after deletions. The AudioManager
 * holds the post's voice as item 0 and each comment's voice after it in table order. Every change
 * to the pages therefore calls both reloadData and soundRefresh.
 */
#include "Interface/View/UITablePostData.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Interface/View/UICommentCell.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/AppDelegate.h"
#include "Services/CommentData.h"
#include "Services/JSONHelper.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "Voice/AudioManager.h"
#include "Voice/VoiceManager.h"

namespace {

// The service's id of a comment, as text; none for a comment without one.
std::optional<std::string> CommentId(const std::shared_ptr<CommentData>& comment) {
  // A comment without a data_id, or whose id gives no text, has no id.
  return comment && comment->data_id ? json_helper::Text(*comment->data_id) : std::nullopt;
}

std::shared_ptr<platform::BarButtonItem> GlyphItem(const std::string& glyph) {
  auto item = platform::BarButtonItem::withTitle(platform::IconGlyph(glyph),
                                                 platform::BarButtonItem::Style::Plain);
  platform::TextAttributes attributes;
  attributes.font = platform::Font::iconFont(20);
  item->setTitleTextAttributes(attributes);
  item->setTintColor(platform::Color::rgb255(194, 194, 194));
  return item;
}

std::shared_ptr<platform::BarButtonItem> Flexible() {
  return platform::BarButtonItem::withSystemItem(
      platform::BarButtonItem::SystemItem::FlexibleSpace);
}

}  // namespace

UITablePostData::UITablePostData(const platform::Rect& frame) : platform::View(frame) {}

UITablePostData::~UITablePostData() {
  // Stops playback so a voice does not go on after the view.
  if (audioManager) audioManager->stop();
}

std::shared_ptr<UITablePostData> UITablePostData::initWithFrame(const platform::Rect& frame) {
  auto view = std::make_shared<UITablePostData>(frame);
  // build runs after make_shared because it takes shared pointers to this through self().
  view->build();
  return view;
}

// Valid only once the view is held by a shared pointer, as initWithFrame makes it.
std::shared_ptr<UITablePostData> UITablePostData::self() { return platform::SharedFrom(this); }

void UITablePostData::build() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  auto me = self();

  // The table and toolbar split the height, the toolbar taking kToolbarHeight at the bottom; both
  // resize with the view.
  tableView = std::make_shared<platform::TableView>(platform::Rect(0, 0, w, h - kToolbarHeight));
  tableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(me));
  tableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(me));
  tableView->setAccessibilityIdentifier("detail.table");
  tableView->setSeparatorInset({0, 0, 0, 0});
  addSubview(tableView);
  tableView->registerCellClass("first", [](const std::string& id) {
    return UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, id);
  });
  tableView->registerCellClass("comment", [](const std::string& id) {
    return UICommentCell::initWithStyle(platform::TableViewCell::Style::Default, id);
  });
  tableView->registerCellClass("more", [](const std::string& id) {
    return UIMoreCell::initWithStyle(platform::TableViewCell::Style::Default, id);
  });
  tableView->setAllowsSelection(false);
  // Every row uses kRowHeight, and heightForRowAtIndexPath returns the same value.
  tableView->setRowHeight(kRowHeight);
  tableView->setAutoresizingMask(platform::AutoresizingFlexibleHeight |
                                 platform::AutoresizingFlexibleWidth);

  viewEditor =
      std::make_shared<platform::Toolbar>(platform::Rect(0, h - kToolbarHeight, w, kToolbarHeight));
  viewEditor->setBackgroundColor(platform::Color::gray());
  viewEditor->setAutoresizingMask(platform::AutoresizingFlexibleTopMargin |
                                  platform::AutoresizingFlexibleWidth);
  viewEditor->setAccessibilityIdentifier("detail.toolbar");
  addSubview(viewEditor);

  auto play = GlyphItem("fa-play-circle-o");
  play->setAccessibilityIdentifier("detail.playAll");
  play->setTarget(
      this, "allPlay",
      platform::ActionFor<platform::BarButtonItem>(
          this, [](UITablePostData& self, platform::BarButtonItem&) { self.allPlay(); }));
  auto comment = GlyphItem("fa-comment");
  comment->setAccessibilityIdentifier("detail.comment");
  comment->setTarget(
      this, "onComment",
      platform::ActionFor<platform::BarButtonItem>(
          this, [](UITablePostData& self, platform::BarButtonItem&) { self.onComment(); }));
  buttonLike = UILikeButton::initWithFrame(platform::Rect(0, 0, 160, 30));
  buttonLike->setAccessibilityIdentifier("detail.like");
  viewEditor->setItems({Flexible(), play, Flexible(), comment, Flexible(),
                        platform::BarButtonItem::withCustomView(buttonLike), Flexible()});

  audioManager = std::make_shared<AudioManager>();
}

void UITablePostData::setPostData(std::shared_ptr<PostData> post) {
  postData = std::move(post);
  setPostDataInset();
  buttonLike->setDelegate(std::weak_ptr<UILikeButtonDelegate>(self()));
}

void UITablePostData::setPostDataInset() {
  // A hidden view neither reloads nor passes the post to the like button; setHidden(false) does
  // both, since it calls this again.
  if (!isHidden()) {
    tableView->reloadData();
    buttonLike->setPostData(postData);
  }
  // The player list is rebuilt even while the view is hidden.
  soundRefresh();
}

void UITablePostData::setHidden(bool hidden) {
  platform::View::setHidden(hidden);
  setPostDataInset();
}

void UITablePostData::soundRefresh() {
  // Items are numbered from 0: the post's voice, then each comment page by page and row by row.
  // itemNumber must match this order.
  audioManager->clear();
  if (!postData) return;
  std::int32_t item = 0;
  audioManager->setItemURLAt_stringURL(item++, postData->soundURL);
  if (!postData->arrayComment) return;
  for (const auto& page : *postData->arrayComment)
    for (const auto& comment : page)
      audioManager->setItemURLAt_stringURL(item++, comment->soundURL);
}

int UITablePostData::pageCount() const {
  return postData && postData->arrayComment ? static_cast<int>(postData->arrayComment->size()) : 0;
}

// With pages of 3 and 2 comments, page 1 row 0 is item 1 + 3 + 0 = 4, matching soundRefresh. A
// page number past the loaded pages counts only the loaded ones.
std::int32_t UITablePostData::itemNumber(int page, int row) const {
  std::int32_t n = 1;
  for (int k = 0; k < page && k < pageCount(); ++k)
    n += static_cast<std::int32_t>((*postData->arrayComment)[k].size());
  return n + row;
}

void UITablePostData::onComment() {
  if (!AccountOffer::Require()) return;
  if (!postData) return;
  auto board = platform::Storyboard::named(MainStoryboard::kName);
  auto scene = board->instantiateViewControllerWithIdentifier("SceneVoiceRecord");
  // The storyboard scene may be a navigation controller around the record scene. The record scene
  // is then its first controller, but the wrapper is what gets presented.
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(scene);
  auto record = std::dynamic_pointer_cast<SceneVoiceRecord>(
      nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : scene);
  if (!record) return;
  record->parentPost = postData;
  record->delegateComment = std::weak_ptr<UICommentEditorDelegate>(self());
  auto app = AppDelegate::shared();
  if (!app || !app->window || !app->window->rootViewController()) return;
  // A voice being played would go on under the recording (and into it).
  silenceVoices();
  app->window->rootViewController()->presentViewController(scene, true);
  // The event label is the post's id as text, or empty without one.
  AnalyticsWrapper::sendEventWithCategory(
      "Comment", "onComment",
      postData->dataID ? json_helper::Text(*postData->dataID).value_or("") : "");
}

void UITablePostData::silenceVoices() {
  audioManager->stop();
  // A list under this post (the user's page it was opened from) may still be playing.
  AudioManager::StopPlayingList();
  // The home map's play-all goes on under the activities, from where this post may be open.
  if (VoiceManager::hasInstance()) VoiceManager::Instance()->yieldToOtherVoice();
}

// Play-all runs the manager's items in order: the post first, then the comments.
void UITablePostData::allPlay() { audioManager->continuousPlayback(); }

void UITablePostData::notifyDoLike() {
  auto nav = AppDelegate::rootNavigation();
  if (!nav || !postData) return;
  // A voice being played would go on under the measure, and the microphone would hear it.
  silenceVoices();
  auto like = std::make_shared<SceneVoiceLike>();
  like->setPostData(postData);
  nav->pushViewController(like, true);
}

void UITablePostData::responseComment(const PostData::CommentPage& page) {
  if (!postData) return;
  // Read and reset in one step, so a later page is never taken for a refill.
  const std::int32_t refilled = std::exchange(postData->commentsRefilling, 0);
  if (refilled > 0 && !page.empty()) {
    refillLastPage(page, refilled);
    return;
  }
  if (page.empty()) {
    // The service has no more: the page is not kept, and nothing asks again for this opening.
    commentsEnded = true;
  } else {
    // A comment posted here joined the last page loaded; the service lists it again on a later
    // page, where it is left out.
    PostData::CommentPage fresh = unlistedComments(page);
    if (fresh.empty()) {
      // Nothing new: asking again would bring the same page.
      commentsEnded = true;
    } else {
      if (!postData->arrayComment) postData->arrayComment.emplace();
      // Before a page made here for a comment posted while nothing was answered yet: the
      // service lists comments oldest first.
      auto& pages = *postData->arrayComment;
      // With commentPagesFetched at 1 and the pages [answered, made here], the new page goes in at
      // 1, before the one made here; min keeps the index within the list.
      const auto at = std::min(
          pages.size(), static_cast<std::size_t>(std::max(0, postData->commentPagesFetched)));
      pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
      // Counts only pages the service answered, which tapGesture uses for the next page number.
      ++postData->commentPagesFetched;
    }
  }
  tableView->reloadData();
  soundRefresh();
}

void UITablePostData::refillLastPage(const PostData::CommentPage& page, std::int32_t refilled) {
  // The last page answered asked for again: the comments that moved up onto it since (those not
  // listed yet) join its end, and the next page is asked for as before.
  postData->commentsGoneFromPages = std::max(0, postData->commentsGoneFromPages - refilled);
  const PostData::CommentPage moved = unlistedComments(page);
  if (!postData->arrayComment) postData->arrayComment.emplace();
  auto& pages = *postData->arrayComment;
  // A page is made when none exists, so there is a last page to append to.
  if (pages.empty()) pages.emplace_back();
  // The last page the service answered (a page made here for a comment posted early comes after).
  const auto last =
      std::min(pages.size(), static_cast<std::size_t>(std::max(1, postData->commentPagesFetched)));
  // With commentPagesFetched at 2 and three pages, comments go into pages[1]; with 0 fetched, into
  // pages[0].
  auto& into = pages[last - 1];
  for (const auto& comment : moved)
    if (CommentId(comment)) into.push_back(comment);
  tableView->reloadData();
  soundRefresh();
}

PostData::CommentPage UITablePostData::unlistedComments(const PostData::CommentPage& page) const {
  // Collects the ids of every loaded comment. The page's comments keep their order and are dropped
  // only when their id is among these, so a comment without an id is always kept.
  std::set<std::string> listed;
  if (postData && postData->arrayComment)
    for (const auto& loaded : *postData->arrayComment)
      for (const auto& comment : loaded)
        if (auto id = CommentId(comment)) listed.insert(*id);
  PostData::CommentPage unlisted;
  for (const auto& comment : page) {
    const auto id = CommentId(comment);
    if (!id || !listed.count(*id)) unlisted.push_back(comment);
  }
  return unlisted;
}

void UITablePostData::requestAddComment(const std::shared_ptr<CommentData>& comment) {
  if (!postData || !comment) return;
  // Makes sure addCommentToLast has a page: no list, or an empty one, becomes one empty page.
  if (!postData->arrayComment || postData->arrayComment->empty()) postData->arrayComment.emplace(1);
  postData->addCommentToLast(comment);
  tableView->reloadData();
  soundRefresh();
}

void UITablePostData::requestDeletePostData(UIPostDataFirstCell&,
                                            const std::shared_ptr<PostData>&) {}

bool UITablePostData::hasComment(const std::shared_ptr<CommentData>& comment) {
  if (!postData || !postData->arrayComment || !comment) return false;
  // Compared by pointer, not by id.
  for (const auto& page : *postData->arrayComment)
    if (std::find(page.begin(), page.end(), comment) != page.end()) return true;
  return false;
}

void UITablePostData::requestDeletePostData(UIPostDataFirstCell&,
                                            const std::shared_ptr<CommentData>& comment) {
  // Found again by identity: the table may have changed since the cell asked.
  if (!postData || !postData->arrayComment || !comment) return;
  auto& pages = *postData->arrayComment;
  for (auto page = pages.begin(); page != pages.end(); ++page) {
    auto it = std::find(page->begin(), page->end(), comment);
    if (it == page->end()) continue;
    page->erase(it);
    // A deletion from a page the service answered shifts later comments up, so this count makes
    // UIMoreCell::tapGesture ask for the last page again.
    if (page - pages.begin() < postData->commentPagesFetched) ++postData->commentsGoneFromPages;
    // An emptied page is removed, so no empty section remains.
    if (page->empty()) pages.erase(page);
    // The post's count falls with it, floored at 0, so UIMoreCell's isFull stays in step.
    postData->comment_count = std::max(0, postData->comment_count - 1);
    // Every remaining row and player item moves with the list.
    soundRefresh();
    tableView->reloadData();
    return;
  }
}

// Two pages give four sections: 0 the post, 1 and 2 the pages, and 3 the more row.
int UITablePostData::numberOfSectionsInTableView(platform::TableView&) { return 2 + pageCount(); }

int UITablePostData::numberOfRowsInSection(platform::TableView&, int section) {
  // Without a post every section is empty, including the post and more rows.
  if (!postData) return 0;
  const int pages = pageCount();
  if (section == 0 || section == pages + 1) return 1;
  // Sections beyond the more row have no rows.
  if (section < 1 || section > pages) return 0;
  return static_cast<int>((*postData->arrayComment)[section - 1].size());
}

std::optional<double> UITablePostData::heightForRowAtIndexPath(platform::TableView&,
                                                               const platform::IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<platform::TableViewCell> UITablePostData::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  const int pages = pageCount();
  auto me = self();
  if (ip.section == 0) {
    auto cell = std::dynamic_pointer_cast<UIPostDataFirstCell>(
        tv.dequeueReusableCellWithIdentifier("first", ip));
    // A failed cast gives a blank cell rather than null.
    if (!cell) return std::make_shared<platform::TableViewCell>();
    // Set before setPostData, because initGesture reads it only on its first run.
    cell->isPostDetail = true;
    cell->audioManager = audioManager;
    cell->soundIndex = 0;
    cell->setPostData(postData);
    cell->buttonDelete->setHidden(true);
    // Constraint and layout passes are forced so the row is laid out before it is returned.
    cell->setNeedsUpdateConstraints();
    cell->updateConstraintsIfNeeded();
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    return cell;
  }
  if (ip.section <= pages) {
    auto cell = std::dynamic_pointer_cast<UICommentCell>(
        tv.dequeueReusableCellWithIdentifier("comment", ip));
    if (!cell) return std::make_shared<platform::TableViewCell>();
    const auto& comment = (*postData->arrayComment)[ip.section - 1][ip.row];
    cell->audioManager = audioManager;
    // This index into the audio manager matches soundRefresh's order.
    cell->soundIndex = itemNumber(ip.section - 1, ip.row);
    cell->setCommentData(comment);
    cell->setDelegate(std::weak_ptr<UIPostDataFirstCellDelegate>(me));
    // Only the signed-in user's own comments, and only those the service knows by id.
    const auto me_id = UserDataManager::Instance()->getUserID();
    // Compares the comment author's user_id with the signed-in id; with no signed-in id, delete
    // stays hidden.
    const bool own = comment && comment->data_id && comment->userData && me_id &&
                     comment->userData->user_id == me_id;
    cell->buttonDelete->setHidden(!own);
    cell->setSeparatorInset({0, 0, 0, 0});
    return cell;
  }
  auto cell =
      std::dynamic_pointer_cast<UIMoreCell>(tv.dequeueReusableCellWithIdentifier("more", ip));
  if (!cell) return std::make_shared<platform::TableViewCell>();
  cell->setDelegate(std::weak_ptr<UIMoreCellDelegate>(me));
  // commentsEnded is passed as ended, so the more row then shows NoMoreComment without fetching.
  // Otherwise filling it may start the next fetch right here.
  cell->setPostData(postData, commentsEnded);
  return cell;
}
