// How the activity and notification lists look, in English and Japanese, with the seeded users'
// faces from the local service: read and unread rows, every kind of activity.
#include <gtest/gtest.h>

#include "Platform/ui/renderer.h"
#include "Services/ActivityData.h"
#include "Services/NotifyData.h"
#include "activity_fixture.h"
#include "support/golden.h"

namespace activity_test {
namespace {

using ListsLook = ActivityTest;

// Replaces only the preferred languages, in a copy of the current device options, with the one
// given, so scenes opened afterwards use that language.
void SetLanguage(const std::string& language) {
  platform::DeviceOptions options = *platform::DeviceOptions::current();
  options.preferredLanguages = {language};
  platform::DeviceOptions::setCurrent(options);
}

TEST_F(ListsLook, Goldens) {
  // Five activities ten minutes apart, one of each kind plus a second comment, give one row per
  // style.
  addActivity("Aoi", "Like", "/posts/1.json", kDec1);
  addActivity("Ren", "Follow", "/users/x.json", kDec1 + 600);
  addActivity("Mika", "Favorite", "/posts/2.json", kDec1 + 1200);
  addActivity("Sora", "Comment", "/posts/3.json", kDec1 + 1800);
  addActivity("Aoi", "Comment", "/posts/4.json", kDec1 + 2400);
  // The notifications table is emptied first so only these three appear. They are an hour apart;
  // the first two bodies are service paths and the third is a full address.
  exec("DELETE FROM notifications");
  addNotification("Welcome to TAVRI", "/notices/1", kDec1);
  addNotification("Share the sounds of your town: record a voice where you stand", "/notices/2",
                  kDec1 + 3600);
  addNotification("Maintenance on Sunday night", "https://example.test/m", kDec1 + 7200);

  for (const std::string lang : {"en", "ja"}) {
    SCOPED_TRACE(lang);
    SetLanguage(lang);
    auto activity = openActivity();
    waitRows(activity, 5, [] { return ActivityManager::Instance()->getActivityCount(); });
    // The two oldest were read.
    auto store = ActivityManager::Instance();
    // Every row is reset to unread in the local store first, so the two marks below are the only
    // read ones whatever the fetch left.
    store->activityDB->inDatabase([](platform::Database& db) {
      EXPECT_TRUE(db.executeUpdate("UPDATE activity_data SET is_read = 0;").ok());
    });
    store->setIsRead(store->getActivityDataFromIndex(3)->data_id);
    store->setIsRead(store->getActivityDataFromIndex(4)->data_id);
    activity->tableView()->reloadData();
    // Rendering waits until all five faces have loaded so the shot does not catch empty image
    // views.
    waitFor([&] {
      app->window->layoutIfNeeded();
      for (int row = 0; row < 5; ++row)
        if (!cell(activity, row)->imageFace()->image()) return false;
      return true;
    });
    platform::RunLoop::main().runFor(0.3);  // the faces' cross-fade
    app->window->layoutIfNeeded();
    EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*app->window),
                                               "activity_" + lang));
    nav->popViewController(false);

    auto notification = openNotification();
    // The notification list is filled by a pull-down rather than on opening.
    pull(notification, 200);
    waitRows(notification, 3, [] { return NotifyManager::Instance()->getNotifyCount(); });
    platform::RunLoop::main().runFor(0.5);  // the header's return
    // The oldest was read.
    auto notices = NotifyManager::Instance();
    notices->notifyDB->inDatabase([](platform::Database& db) {
      EXPECT_TRUE(db.executeUpdate("UPDATE notify_data SET is_read = 0;").ok());
    });
    notices->setIsRead(notices->getNotifyDataFromIndex(2)->data_id);
    notification->tableView()->reloadData();
    app->window->layoutIfNeeded();
    EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*app->window),
                                               "notification_" + lang));
    nav->popViewController(false);
    // The pop is unanimated; a short run of the loop follows before the next language opens the
    // lists again.
    platform::RunLoop::main().runFor(0.1);
  }
}

}  // namespace
}  // namespace activity_test
