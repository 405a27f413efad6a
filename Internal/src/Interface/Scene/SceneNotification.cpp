/*
 * The notification list, read straight from the shared NotifyManager store. A pull-down (direction
 * 0) marks everything read and asks the store for an update. The store reports back through
 * NotifyCallbacks, which reaches this screen by a weak pointer and calls storeChanged. Rows are
 * drawn from the store by index on every reload. A tap marks the row read, both on the object and
 * in the store, opens its body address in the in-app browser when the browser accepts it, and
 * redraws the list.
 */
#include "Interface/Scene/SceneNotification.h"

#include "Interface/View/ActivityCell.h"
#include "Interface/View/URLImageView.h"
#include "Interface/View/WebBrowserInstant.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/readymade_web_browser.h"
#include "Services/NotifyData.h"

namespace {

// Hands the store's callbacks to the screen while it lives; the store owns its delegate and keeps
// it after the screen has gone.
class NotifyCallbacks : public NotifyManagerDelegate {
 public:
  // Holding the screen only weakly lets the store keep this delegate without keeping the screen
  // alive; once the screen is gone, lock fails and the callback is dropped.
  explicit NotifyCallbacks(std::weak_ptr<SceneNotification> screen) : screen_(std::move(screen)) {}
  void callbackAddedNotify() override {
    if (auto s = screen_.lock()) s->callbackAddedNotify();
  }

 private:
  std::weak_ptr<SceneNotification> screen_;
};

}  // namespace

void SceneNotification::viewDidLoad() {
  RefreshTableScene::viewDidLoad();
  setUpList("NotificationTitle", "NotificationEmpty");
  tableView()->reloadData();
}

void SceneNotification::viewWillAppear(bool animated) {
  RefreshTableScene::viewWillAppear(animated);
  scrollToTop();
}

void SceneNotification::scrollToTop() {
  if (auto table = tableView()) table->setContentOffset(platform::Point(0, 0));
}

void SceneNotification::beginToReloadData(int direction) {
  if (direction != 0) return;
  setReloading(true);
  auto store = NotifyManager::Instance();
  // Made on the first pull-down and reused afterwards, so repeated pull-downs hand the store the
  // same delegate object.
  if (!storeDelegate_) {
    storeDelegate_ = std::make_shared<NotifyCallbacks>(
        std::dynamic_pointer_cast<SceneNotification>(shared_from_this()));
  }
  // Set again on every pull-down, so the store reports here even if its single delegate field was
  // pointed elsewhere in the meantime.
  store->delegate = storeDelegate_;
  // Marking read calls back at once: that ends nothing, the fetch is still to come.
  markAllRead([&] { store->setIsReadAll(); });
  store->reqUpdate();
}

void SceneNotification::callbackAddedNotify() { storeChanged(); }

int SceneNotification::numberOfRowsInSection(platform::TableView&, int) {
  // The count is read from the store on each reload, so the rows follow the store without a copy
  // kept here.
  return rowsShown(NotifyManager::Instance()->getNotifyCount());
}

std::shared_ptr<platform::TableViewCell> SceneNotification::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  auto notify = NotifyManager::Instance()->getNotifyDataFromIndex(ip.row);
  // An index the store no longer has still draws a row, from an empty NotifyData, with an empty
  // title.
  if (!notify) notify = std::make_shared<NotifyData>();
  auto cell = listCell(tv, ip, notify->is_read, notify->created, notify->title.value_or(""),
                       "notification");
  // Notifications carry no face, so the image is cleared and hidden; a cell that held an image
  // before shows none now.
  cell->imageFace()->setImageURLString(std::nullopt);
  cell->imageFace()->setHidden(true);
  cell->setNeedsLayout();
  return cell;
}

void SceneNotification::didSelectRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  auto store = NotifyManager::Instance();
  auto notify = store->getNotifyDataFromIndex(ip.row);
  // A notification gone from the store only loses the selection highlight.
  if (!notify) return;
  // The flag on the object changes this row's drawing at the reload below; setIsRead records the
  // read state in the store by id.
  notify->is_read = true;
  store->setIsRead(notify->data_id);
  // Only a web page opens: any other address (a script, a local file, an application's scheme)
  // opens nothing, like a row without one.
  if (notify->body && platform::WebBrowserViewController::canOpen(*notify->body)) {
    std::weak_ptr<SceneNotification> weak =
        std::dynamic_pointer_cast<SceneNotification>(shared_from_this());
    // The browser goes over the navigation controller when there is one, otherwise over this
    // screen; its callback scrolls up only if the screen still lives.
    auto parent = std::static_pointer_cast<platform::ViewController>(navigationController());
    initWithURLInstant(*notify->body, parent ? parent : shared_from_this(), [weak] {
      if (auto s = weak.lock()) s->scrollToTop();
    });
  }
  // Redrawn so the tapped row loses its unread tint at once.
  tv.reloadData();
}
