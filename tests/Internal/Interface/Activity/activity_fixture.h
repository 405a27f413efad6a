#pragma once
// The activity and notification lists against a local service seeded with four users (the screen
// fixture: a fresh signed-in user, a window whose root is a navigation stack): the user's
// activities and notifications written straight into the service's store with the times a test
// needs, and the lists opened as the application opens them.
#include <gtest/gtest.h>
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
#include "support/screen_fixture.h"

namespace activity_test {

// 2014-12-01 10:00:00 UTC.
constexpr double kDec1 = 1417428000;

using testing_support::L;

class ActivityTest : public testing_support::ScreenTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ScreenTest::SetUp();
  }

  void TearDown() override {
    closeWindow();
    ActivityManager::resetInstance();
    NotifyManager::resetInstance();
    ScreenTest::TearDown();
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // ---- the service's store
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
  // The list as the storyboard makes it, pushed.
  template <typename T>
  std::shared_ptr<T> open(const char* identifier) {
    auto scene =
        std::dynamic_pointer_cast<T>(platform::Storyboard::named(MainStoryboard::kName)
                                         ->instantiateViewControllerWithIdentifier(identifier));
    EXPECT_TRUE(scene) << identifier;
    if (scene) nav->pushViewController(scene, false);
    return scene;
  }
  std::shared_ptr<SceneActivity> openActivity() { return open<SceneActivity>("SceneActivity"); }
  std::shared_ptr<SceneNotification> openNotification() {
    return open<SceneNotification>("SceneNotification");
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
};

}  // namespace activity_test
