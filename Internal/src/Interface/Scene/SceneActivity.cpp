#include "Interface/Scene/SceneActivity.h"

#include <algorithm>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/ActivityCell.h"
#include "Interface/View/URLImageView.h"
#include "Platform/base/clock.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/window.h"
#include "Services/ActivityData.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/UserDataManager.h"

namespace {

// Hands the store's callbacks to the screen while it lives; the store owns its delegate and keeps
// it after the screen has gone.
class ActivityCallbacks : public ActivityManagerDelegate {
 public:
  explicit ActivityCallbacks(std::weak_ptr<SceneActivity> screen) : screen_(std::move(screen)) {}
  void callbackAddedActivity() override {
    if (auto s = screen_.lock()) s->callbackAddedActivity();
  }

 private:
  std::weak_ptr<SceneActivity> screen_;
};

std::shared_ptr<platform::NavigationController> RootNavigation(platform::ViewController& from) {
  if (auto nav = AppDelegate::rootNavigation()) return nav;
  return from.navigationController();
}

}  // namespace

void SceneActivity::viewDidLoad() {
  RefreshTableScene::viewDidLoad();
  setUpList("ActivityTitle", "ActivityEmpty");
  fetchOnOpening();
  tableView()->reloadData();
  addHomeButton();
}

void SceneActivity::viewDidAppear(bool animated) {
  setScreenName("SceneActivity");
  RefreshTableScene::viewDidAppear(animated);
}

void SceneActivity::fetchOnOpening() {
  // Ask from the time found, and only after the answer move it to this moment: activities created
  // since the last fetch are fetched now instead of falling before the new time.
  const double opened = platform::Now();
  std::weak_ptr<SceneActivity> weak = std::dynamic_pointer_cast<SceneActivity>(shared_from_this());
  setFetchingOnOpening(true);
  ActivityManager::Instance()->reqUpdate([weak, opened](bool answered) {
    // Answered or not, an empty list may now say so.
    auto s = weak.lock();
    if (s) s->setFetchingOnOpening(false);
    // Not answered, the time stays: the next fetch asks again from it. The service compares the
    // time with its own clock: a device clock ahead of it would put activities created after the
    // opening before the time, and no fetch would bring them. The time is taken back by that
    // much (never moved later: a clock behind only fetches again).
    if (answered) {
      const double ahead = NETBase::ServiceTimeAhead().value_or(0.0);
      UserDataManager::Instance()->setLastNotify(opened + std::min(0.0, ahead));
    }
    if (s) s->tableView()->reloadData();
  });
}

void SceneActivity::beginToReloadData(int direction) {
  if (direction != 0) return;
  setReloading(true);
  auto store = ActivityManager::Instance();
  if (!storeDelegate_) {
    storeDelegate_ = std::make_shared<ActivityCallbacks>(
        std::dynamic_pointer_cast<SceneActivity>(shared_from_this()));
  }
  // Marking read calls back at once: that ends nothing, the fetch is still to come.
  markAllRead([&] { store->setIsReadAll(); });
  // The screen hears the fetch's ending even when it fails at once.
  store->delegate = storeDelegate_;
  store->reqUpdate();
}

void SceneActivity::callbackAddedActivity() { storeChanged(); }

int SceneActivity::numberOfRowsInSection(platform::TableView&, int) {
  return rowsShown(ActivityManager::Instance()->getActivityCount());
}

std::string SceneActivity::TextOf(const ActivityData& activity) {
  return activity.from_user_name.value_or("") + SuffixOf(activity);
}

std::string SceneActivity::SuffixOf(const ActivityData& activity) {
  static const std::pair<const char*, const char*> kSuffixes[] = {
      {"Like", "FromGoodSuffix"},
      {"Follow", "FromFollowSuffix"},
      {"Favorite", "FromFavoriteSuffix"},
      {"Comment", "FromCommentSuffix"}};
  for (const auto& [type, key] : kSuffixes) {
    if (activity.type == type) return platform::LocalizedString(key);
  }
  return "";
}

std::shared_ptr<platform::TableViewCell> SceneActivity::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  auto activity = ActivityManager::Instance()->getActivityDataFromIndex(ip.row);
  if (!activity) activity = std::make_shared<ActivityData>();
  auto cell = listCell(tv, ip, activity->is_read, activity->created, TextOf(*activity), "activity");
  // A long name gives way to what the user did.
  cell->setText(activity->from_user_name.value_or(""), SuffixOf(*activity));
  auto face = cell->imageFace();
  face->setHidden(false);
  face->setImageURLString(activity->thumb);
  // A user without a face: the picture for no face, never the face a reused row showed.
  if (activity->thumb.value_or("").empty())
    face->setImage(platform::Image::named("no_face_image.png"));
  return cell;
}

std::optional<SceneActivity::Target> SceneActivity::TargetOf(
    const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path->find('/', start);
    parts.push_back(path->substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::string id = parts[2];
  static const std::string kJSON = ".json";
  if (id.size() >= kJSON.size() && id.compare(id.size() - kJSON.size(), kJSON.size(), kJSON) == 0)
    id.erase(id.size() - kJSON.size());
  if (id.empty()) return std::nullopt;
  return Target{parts[1], id};
}

void SceneActivity::didSelectRowAtIndexPath(platform::TableView& tv,
                                            const platform::IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  auto store = ActivityManager::Instance();
  auto activity = store->getActivityDataFromIndex(ip.row);
  if (!activity) return;
  activity->is_read = true;
  store->setIsRead(activity->data_id);
  if (const auto target = TargetOf(activity->path)) {
    std::shared_ptr<platform::ViewController> next;
    if (target->kind == "posts") {
      auto detail = std::make_shared<ScenePostDetail>();
      detail->setStringPostData(target->id);
      next = detail;
    } else if (target->kind == "users") {
      auto profile = std::make_shared<SceneProfile>();
      profile->setUserID(target->id);
      next = profile;
    }
    if (auto nav = next ? RootNavigation(*this) : nullptr) nav->pushViewController(next, true);
  }
  // The row shows its new state whoever the store tells.
  tv.reloadData();
}
