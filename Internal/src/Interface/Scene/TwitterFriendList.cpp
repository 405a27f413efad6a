/*
 * Lists the device account's Twitter friends in one table section and sends the fixed message to
 * any friend tapped. viewDidLoad copies the friends into arrayFriendList as std::any items.
 * friendAt reads them back with bounds and type checks, and both the cell and the selection
 * handlers go through it. Cells load friend pictures through the shared image loader, and the
 * picture views used are held weakly so that the destructor can cancel their loads.
 */
#include "Interface/Scene/TwitterFriendList.h"

#include <algorithm>

#include "Platform/base/weak.h"
#include "Platform/graphics/image.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Services/NETBase.h"
#include "Services/TwitterAPI.h"
#include "Services/TwitterUserData.h"

TwitterFriendList::~TwitterFriendList() {
  auto loader = platform::ImageLoader::sharedIfAny();
  // With no loader there are no loads to cancel.
  if (!loader) return;
  for (const auto& weak : pictureViews_)
    if (auto view = weak.lock()) loader->cancelLoadingForTarget(view.get());
}

void TwitterFriendList::viewDidLoad() {
  FriendViewController::viewDidLoad();
  navigationItem()->setTitle(NETBase::Localized("TwitterFriendsTitle"));
  auto self = platform::SharedFrom(this);
  auto table = tableView();
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
  // The list holds exactly one section, so section 0 is the only one with rows.
  arrayFriendList = std::make_shared<std::vector<std::vector<std::any>>>();
  std::vector<std::any> friends;
  // Each friend is stored as std::any; friendAt only reads items that hold a
  // std::shared_ptr<TwitterUserData>, and any other item gives a null friend for its row.
  for (auto& f : TwitterAPI::Instance()->getFriends()) friends.emplace_back(f);
  arrayFriendList->push_back(std::move(friends));
  table->reloadData();
}

int TwitterFriendList::numberOfRowsInSection(platform::TableView& tv, int section) {
  // A Twitter account that follows nobody shows no rows, not a placeholder row.
  if (!arrayFriendList || section < 0 || section >= static_cast<int>(arrayFriendList->size()))
    return 0;
  return static_cast<int>((*arrayFriendList)[section].size());
}

std::shared_ptr<TwitterUserData> TwitterFriendList::friendAt(const platform::IndexPath& ip) const {
  if (!arrayFriendList || ip.section < 0 || ip.section >= static_cast<int>(arrayFriendList->size()))
    return nullptr;
  const auto& list = (*arrayFriendList)[ip.section];
  if (ip.row < 0 || ip.row >= static_cast<int>(list.size())) return nullptr;
  // The pointer form of any_cast returns null on a type mismatch instead of throwing.
  const auto* user = std::any_cast<std::shared_ptr<TwitterUserData>>(&list[ip.row]);
  return user ? *user : nullptr;
}

std::shared_ptr<platform::TableViewCell> TwitterFriendList::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  auto cell = tv.dequeueReusableCellWithIdentifier("FriendCell", ip);
  auto user = friendAt(ip);
  // A row with no friend behind it is returned without its text or picture being set.
  if (!user) return cell;
  cell->textLabel()->setText(user->user_name);
  // The picture comes through the image loader, so a slow picture host never holds the list
  // still; a reused row drops the picture and the load of the friend it showed before. Only
  // http and https pictures are fetched.
  auto view = cell->imageView();
  auto loader = platform::ImageLoader::shared();
  // The cancel comes before the clear; otherwise an earlier load for this reused view could finish
  // later and put the previous friend's picture on this row.
  loader->cancelLoadingForTarget(view.get());
  view->setImage(nullptr);
  if (!platform::IsLoadableImageURL(user->thumb_url)) return cell;
  // The view is added only when not already held, so a reused cell's view appears once in the
  // list.
  if (std::none_of(pictureViews_.begin(), pictureViews_.end(),
                   [&](const auto& w) { return w.lock() == view; }))
    pictureViews_.push_back(view);
  // The callback holds the cell weakly, so a load that ends after the cell is freed sets nothing;
  // a null image from a failed load leaves the row without a picture.
  std::weak_ptr<platform::TableViewCell> weakCell = cell;
  loader->loadImage(user->thumb_url, view.get(),
                    [weakCell](std::shared_ptr<platform::Image> image) {
                      auto row = weakCell.lock();
                      if (!row || !image) return;
                      row->imageView()->setImage(std::move(image));
                      // Lays the row out again so that it takes the newly set picture into
                      // account.
                      row->setNeedsLayout();
                    });
  return cell;
}

void TwitterFriendList::didSelectRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) {
  // Deselecting first clears the highlight whether or not the message is sent.
  tv.deselectRowAtIndexPath(ip, true);
  auto user = friendAt(ip);
  if (!user) return;
  // The alert appears only when sentDirectMessage reports success; a failure shows nothing here.
  if (TwitterAPI::Instance()->sentDirectMessage(user, kMessage)) {
    NETBase::ShowAlert(NETBase::Localized("DoneSentDirectMessage"),
                       NETBase::Localized("SucceedSentDirectMessage"));
  }
}
