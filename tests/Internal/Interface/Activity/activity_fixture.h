#pragma once
// The activity and notification lists against a local service seeded with four users: a fresh
// signed-in user whose activities and notifications are written straight into the service's store
// with the times a test needs, a window whose root is a navigation stack, and the lists opened as
// the application opens them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneActivity.h"
#include "Interface/Scene/SceneNotification.h"
#include "Interface/View/ActivityCell.h"
#include "Interface/View/RefreshTableFooter.h"
#include "Interface/View/RefreshTableHeader.h"
#include "Interface/View/URLImageView.h"
#include "Platform/base/clock.h"
#include "Platform/foundation/device_options.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/ActivityManager.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/NotifyManager.h"
#include "Services/UserDataManager.h"
#include "support/service_test.h"

namespace activity_test {

// 2014-12-01 10:00:00 UTC.
constexpr double kDec1 = 1417428000;

class ActivityTest : public testing_support::LocalServiceTest {
 protected:
  static void SetUpTestSuite() {
    service = new testsupport::LocalService();
    testsupport::LocalService::Options options;
    options.seed = std::make_pair(35.6812, 139.7671);
    ASSERT_TRUE(service->start(options)) << service->error();
    // The faces live under the store's public host name.
    service->mergeSettings(
        {{"hosts", {{service->bucket(), "https://127.0.0.1:" + std::to_string(service->port())}}}});
  }

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    LocalServiceTest::SetUp();
    signIn("reader-" + std::to_string(++users_) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    app = std::make_shared<AppDelegate>();
    platform::Application::shared()->setDelegate(app);
    MainStoryboard::registerScenes();
    app->window = std::make_shared<platform::Window>(platform::Screen::bounds());
    app->window->setTintColor(platform::Color(0.2, 0.2, 0.2, 1.0));  // as the launch sets it
    nav = std::make_shared<platform::NavigationController>(std::make_shared<Scene>());
    app->window->setRootViewController(nav);
    app->window->makeKeyAndVisible();
    driver = std::make_unique<platform::Driver>(app->window);
  }

  void TearDown() override {
    driver.reset();
    nav.reset();
    if (app) app->window.reset();
    platform::Application::shared()->setDelegate(nullptr);
    app.reset();
    platform::AlertView::resetRegistry();
    ActivityManager::resetInstance();
    NotifyManager::resetInstance();
    LocalServiceTest::TearDown();
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void signIn(const std::string& id) {
    auto reply = NETBase::PostConnectionSync(
        "/users.json", nlohmann::json{{"id", id}, {"password", "pw-" + id}, {"name", id}}, nullptr);
    ASSERT_TRUE(reply) << "account not created";
    auto m = UserDataManager::Instance();
    m->mineData()->userData->user_id = (*reply)["data"]["id"].get<std::string>();
    m->mineData()->userData->name = id;
    m->mineData()->sessionToken = (*reply)["data"]["session_token"].get<std::string>();
    m->mineData()->password = "pw-" + id;
    m->mineData()->latestLogin = platform::Now();
    ASSERT_TRUE(m->saveMineData());
  }
  std::string me() const { return UserDataManager::Instance()->getUserID().value_or(""); }

  // ---- the service's store
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
  }
  std::int64_t scalar(const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t v = -1;
    if (sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
  }
  // The notifications the service holds (the suite's tests share one service).
  int notices() { return static_cast<int>(scalar("SELECT COUNT(*) FROM notifications")); }
  static std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  // An activity for the signed-in user by the seeded user `from` ("Aoi", "Ren", "Mika", "Sora").
  void addActivity(const std::string& from, const std::string& type, const std::string& path,
                   double created) {
    exec("INSERT INTO activities (user_id, from_user_id, type, path, created) SELECT " +
         quoted(me()) + ", id, " + quoted(type) + ", " + quoted(path) + ", " +
         std::to_string(created) + " FROM users WHERE name = " + quoted(from));
  }
  // A notification of the service (`body` as stored: a path of the service's own is made a full
  // address in the reply).
  void addNotification(const std::string& title, const std::string& body, double created) {
    exec("INSERT INTO notifications (title, body, created) VALUES (" + quoted(title) + ", " +
         quoted(body) + ", " + std::to_string(created) + ")");
  }

  // ---- the lists
  std::shared_ptr<SceneActivity> openActivity() {
    auto scene = std::dynamic_pointer_cast<SceneActivity>(
        platform::Storyboard::named(MainStoryboard::kName)
            ->instantiateViewControllerWithIdentifier("SceneActivity"));
    EXPECT_TRUE(scene);
    if (scene) nav->pushViewController(scene, false);
    return scene;
  }
  std::shared_ptr<SceneNotification> openNotification() {
    auto scene = std::dynamic_pointer_cast<SceneNotification>(
        platform::Storyboard::named(MainStoryboard::kName)
            ->instantiateViewControllerWithIdentifier("SceneNotification"));
    EXPECT_TRUE(scene);
    if (scene) nav->pushViewController(scene, false);
    return scene;
  }
  // Waits for the store to hold `n` rows and the table to show them.
  template <typename Count>
  void waitRows(const std::shared_ptr<RefreshTableScene>& scene, int n, Count count) {
    waitFor([&] {
      return count() == n && scene->tableView()->numberOfRowsInSection(0) == n &&
             !scene->reloading();
    });
    app->window->layoutIfNeeded();
  }
  std::shared_ptr<ActivityCell> cell(const std::shared_ptr<RefreshTableScene>& scene, int row) {
    auto table = scene->tableView();
    table->scrollToRowAtIndexPath({0, row}, platform::TableViewScrollPosition::None, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<ActivityCell>(table->cellForRowAtIndexPath({0, row}));
  }
  static bool tinted(const ActivityCell& c) {
    return c.backgroundColor() == platform::Color(1.0, 1.0, 0.9, 1.0);
  }
  // A finger pull on the list by `dy` points, released.
  void pull(const std::shared_ptr<RefreshTableScene>& scene, double dy) {
    std::string error;
    EXPECT_TRUE(driver->drag(scene->tableView(), platform::Point(0, dy), 20, &error)) << error;
  }
  void selectRow(const std::shared_ptr<RefreshTableScene>& scene, int row) {
    std::string error;
    EXPECT_TRUE(driver->selectRow(scene->tableView(), 0, row, &error)) << error;
  }

  static inline int users_ = 0;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<platform::NavigationController> nav;
  std::unique_ptr<platform::Driver> driver;
};

inline std::string L(const std::string& key) { return NETBase::Localized(key); }

}  // namespace activity_test
