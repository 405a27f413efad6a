// The notification list against the local service: rows newest first, read marks, what a tap
// opens (web pages only), and the fetch from the newest stored notification on.
#include <gtest/gtest.h>

#include <algorithm>

#include "Interface/Scene/SceneSetting.h"
#include "Platform/ui/readymade_web_browser.h"
#include "Services/NotifyData.h"
#include "activity_fixture.h"

namespace activity_test {
namespace {

using Notification = ActivityTest;

int Stored() { return NotifyManager::Instance()->getNotifyCount(); }

std::shared_ptr<platform::WebBrowserViewController> Browser(platform::ViewController& over) {
  auto presented =
      std::dynamic_pointer_cast<platform::NavigationController>(over.presentedViewController());
  if (!presented || presented->viewControllers().empty()) return nullptr;
  return std::dynamic_pointer_cast<platform::WebBrowserViewController>(
      presented->viewControllers().front());
}

TEST_F(Notification, PullDownFetchesRowsNewestFirstAndMarksStoredOnesRead) {
  auto scene = openNotification();
  app->window->layoutIfNeeded();
  // Nothing is fetched on opening: the store is empty until the first pull-down.
  EXPECT_EQ(scene->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(scene->navigationItem()->title(), L("NotificationTitle"));

  addNotification("Newest", "https://example.test/n", platform::Now());
  pull(scene, 200);
  const int all = notices();
  waitRows(scene, all, Stored);
  EXPECT_EQ(cell(scene, 0)->labelText()->text(), "Newest");
  // The service's two seeded notices are the oldest.
  EXPECT_EQ(cell(scene, all - 2)->labelText()->text(), "Share the sounds of your town");
  EXPECT_EQ(cell(scene, all - 1)->labelText()->text(), "Welcome to TAVRI");
  EXPECT_TRUE(tinted(*cell(scene, 0)));
  EXPECT_TRUE(cell(scene, 0)->imageFace()->isHidden()) << "notifications have no face";
  EXPECT_GE(cell(scene, 0)->labelText()->frame().x(), 0);
  EXPECT_LT(cell(scene, 0)->labelText()->frame().x(), 20);

  addNotification("Maintenance tonight", "https://example.test/m", platform::Now() + 1);
  pull(scene, 200);
  waitRows(scene, all + 1, Stored);
  EXPECT_EQ(cell(scene, 0)->labelText()->text(), "Maintenance tonight");
  EXPECT_TRUE(tinted(*cell(scene, 0)));
  EXPECT_FALSE(tinted(*cell(scene, 1)));
  EXPECT_FALSE(tinted(*cell(scene, 2)));
  EXPECT_EQ(scene->refreshHeaderView()->state(), platform::PullRefreshState::Normal);

  // No pages: pulling up beyond the end does nothing.
  pull(scene, -400);
  platform::RunLoop::main().runFor(0.2);
  EXPECT_FALSE(scene->refreshFooterView());
  EXPECT_FALSE(scene->reloading());
}

TEST_F(Notification, TapMarksReadAndOpensOnlyWebPages) {
  const struct {
    const char* body;
    bool opens;
  } cases[] = {
      {"https://example.test/a", true}, {"http://example.test/b", true},
      {"javascript:alert(1)", false},   {"file:///etc/passwd", false},
      {"tavri://settings", false},      {"", false},
  };
  // Newer than the seeded notices and than those earlier tests of the suite stored on their own
  // clocks (each test's clock runs on from the real time): case i is row n - 1 - i.
  double t = platform::Now() + 600;
  for (const auto& c : cases) addNotification(std::string("n ") + c.body, c.body, t += 1);
  auto scene = openNotification();
  pull(scene, 200);
  const int n = static_cast<int>(std::size(cases));
  waitRows(scene, notices(), Stored);
  // A row pulled down is read; make the rows unread again to see each tap mark its own.
  NotifyManager::Instance()->notifyDB->inDatabase([](platform::Database& db) {
    EXPECT_TRUE(db.executeUpdate("UPDATE notify_data SET is_read = 0;").ok());
  });
  scene->tableView()->reloadData();
  platform::WebBrowserViewController::resetRequests();

  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].body);
    const int row = n - 1 - i;
    ASSERT_EQ(cell(scene, row)->labelText()->text(), std::string("n ") + cases[i].body);
    ASSERT_TRUE(tinted(*cell(scene, row)));
    scene->tableView()->setContentOffset(platform::Point(0, 40));
    selectRow(scene, row);
    platform::RunLoop::main().runFor(0.6);

    EXPECT_FALSE(tinted(*cell(scene, row)));
    auto browser = Browser(*nav);
    EXPECT_EQ(bool(browser), cases[i].opens);
    if (browser) {
      EXPECT_EQ(browser->url(), cases[i].body);
      EXPECT_FALSE(browser->showsProgress());
      EXPECT_FALSE(browser->showsShare());
      // Scrolled to the top once the browser is up.
      EXPECT_LE(scene->tableView()->contentOffset().y, 0);
      nav->dismissViewController(false);
      platform::RunLoop::main().runFor(0.1);
    }
  }
  std::vector<std::string> opened;
  for (const auto& c : cases)
    if (c.opens) opened.push_back(c.body);
  EXPECT_EQ(platform::WebBrowserViewController::requestedURLs(), opened);
}

TEST_F(Notification, SeededNoticeOpensTheServicePage) {
  auto scene = openNotification();
  pull(scene, 200);
  const int all = notices();
  waitRows(scene, all, Stored);
  ASSERT_EQ(cell(scene, all - 1)->labelText()->text(), "Welcome to TAVRI");
  selectRow(scene, all - 1);
  platform::RunLoop::main().runFor(0.6);
  auto browser = Browser(*nav);
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->url().rfind(service->baseURL() + "/notices/", 0), 0u) << browser->url();
}

TEST_F(Notification, ReachedFromTheSettingsRow) {
  auto settings = platform::Storyboard::named(MainStoryboard::kName)
                      ->instantiateViewControllerWithIdentifier("SceneSetting");
  nav->pushViewController(settings, false);
  std::string error;
  ASSERT_TRUE(driver->tap(driver->findById("rowNotification"), &error)) << error;
  platform::RunLoop::main().runFor(0.5);
  auto scene = std::dynamic_pointer_cast<SceneNotification>(nav->topViewController());
  ASSERT_TRUE(scene);
  // The newest notice: later than those earlier tests left (each test's clock jumps on its own).
  const double newest = static_cast<double>(scalar("SELECT MAX(created) FROM notifications"));
  addNotification("From the settings", "https://example.test/s",
                  std::max(platform::Now(), newest + 1));
  pull(scene, 200);
  waitRows(scene, notices(), Stored);
  EXPECT_TRUE(driver->findByText("From the settings"));
}

}  // namespace
}  // namespace activity_test
