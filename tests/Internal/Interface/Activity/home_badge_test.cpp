// The way in from the home screen: the activity button opens the list, and the badge on it counts
// the unread activities each time the home screen shows again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Interface/Scene/SceneActivity.h"
#include "Interface/View/ActivityCell.h"
#include "Internal/Interface/Home/home_fixture.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/readymade_badge.h"

namespace {

class HomeBadge : public home_test::SeededServiceTest {
 protected:
  void addActivity(const std::string& from, const std::string& type, double created) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO activities (user_id, from_user_id, type, path, created) "
                       "SELECT ?, id, ?, '/posts/1.json', ? FROM users WHERE name = ?",
                       -1, &st, nullptr);
    const std::string user = UserDataManager::Instance()->getUserID().value_or("");
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 3, created);
    sqlite3_bind_text(st, 4, from.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  bool tap(const std::string& id) {
    std::string error;
    const bool ok = driver.tap(driver.findById(id), &error);
    EXPECT_TRUE(ok) << id << ": " << error;
    return ok;
  }
  // The badge's count, or "" while it is hidden.
  std::string badge(const std::shared_ptr<SceneHome>& home) {
    if (!home->badgeView || home->badgeView->isHidden()) return "";
    return home->badgeView->badgeText();
  }
};

TEST_F(HomeBadge, CountsUnreadActivitiesEachTimeHomeShowsAgain) {
  signIn("badge-reader");
  const double now = platform::Now();
  addActivity("Aoi", "Like", now - 300);
  addActivity("Ren", "Follow", now - 200);
  addActivity("Mika", "Comment", now - 100);
  auto home = launch();
  ASSERT_TRUE(home);
  // The home load fetches the activities; the badge counts them when the screen shows again.
  waitFor([] { return ActivityManager::Instance()->getNotReadingCount() == 3; });
  auto nav = home->navigationController();

  ASSERT_TRUE(tap("home.activity"));
  platform::RunLoop::main().runFor(0.5);
  auto list = std::dynamic_pointer_cast<SceneActivity>(nav->topViewController());
  ASSERT_TRUE(list);
  EXPECT_EQ(platform::Analytics::Instance()->defaultTracker()->screenName(), "SceneActivity");
  waitFor([&] { return list->tableView()->numberOfRowsInSection(0) == 3; });
  std::string error;
  ASSERT_TRUE(driver.selectRow(list->tableView(), 0, 1, &error)) << error;
  platform::RunLoop::main().runFor(0.5);
  // The row opened its post; back to the list, then home.
  nav->popToRootViewController(false);
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(badge(home), "2");

  // A pull-down on the list reads everything: no badge.
  ASSERT_TRUE(tap("home.activity"));
  platform::RunLoop::main().runFor(0.5);
  list = std::dynamic_pointer_cast<SceneActivity>(nav->topViewController());
  ASSERT_TRUE(list);
  ASSERT_TRUE(driver.drag(list->tableView(), platform::Point(0, 200), 20, &error)) << error;
  waitFor([&] { return !list->reloading(); });
  nav->popToRootViewController(false);
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(badge(home), "");
}

}  // namespace
