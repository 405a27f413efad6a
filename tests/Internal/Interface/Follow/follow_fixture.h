#pragma once
// The follow lists against a local service seeded with four users: a fresh signed-in user per
// test, a window whose root is a navigation stack, a transport that keeps "METHOD /path" of every
// request, and users and follows written straight into the service's store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/FollowListScene.h"
#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneFollow.h"
#include "Interface/Scene/SceneFollower.h"
#include "Interface/View/UIFollowButton.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/service_test.h"

namespace follow_test {

// Passes every request to the real transport and keeps "METHOD /path" of each.
class RecordingTransport : public platform::Transport {
 public:
  std::shared_ptr<platform::Transport> real = platform::MakeCurlTransport();

  std::shared_ptr<platform::TransportTask> start(const platform::URLRequest& request,
                                                 platform::TransportHandlers handlers) override {
    note(request);
    return real->start(request, std::move(handlers));
  }
  platform::TransportResult send(const platform::URLRequest& request) override {
    note(request);
    return real->send(request);
  }
  std::vector<std::string> seen(const std::string& prefix = "") const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& s : seen_)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }

 private:
  void note(const platform::URLRequest& request) {
    auto url = platform::URL::Parse(request.url);
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(request.method + " " + (url ? url->path() : request.url) +
                    (url && url->query() ? "?" + *url->query() : ""));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

class FollowTest : public testing_support::LocalServiceTest {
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
    LocalServiceTest::SetUp();
    transport = std::make_shared<RecordingTransport>();
    platform::SetTransport(transport);
    // Short ids: the service bounds the length of its fields.
    signIn(
        "fan-" + std::to_string(++users_) + "-" +
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 16));
    app = std::make_shared<AppDelegate>();
    platform::Application::shared()->setDelegate(app);
    MainStoryboard::registerScenes();
    app->window = std::make_shared<platform::Window>(platform::Screen::bounds());
    app->window->setTintColor(platform::Color(0.2, 0.2, 0.2, 1.0));  // as the launch sets it
    root = std::make_shared<Scene>();
    nav = std::make_shared<platform::NavigationController>(root);
    app->window->setRootViewController(nav);
    app->window->makeKeyAndVisible();
    driver = std::make_unique<platform::Driver>(app->window);
  }

  void TearDown() override {
    driver.reset();
    nav.reset();
    root.reset();
    if (app) app->window.reset();
    platform::Application::shared()->setDelegate(nullptr);
    app.reset();
    platform::AlertView::resetRegistry();
    platform::ActionSheet::resetRegistry();
    platform::SetTransport(nullptr);
    transport.reset();
    LocalServiceTest::TearDown();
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
  template <typename Fn>
  void withStore(Fn fn) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    fn(db);
    sqlite3_close(db);
  }
  void exec(const std::string& sql) {
    withStore([&](sqlite3* db) {
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
          << (error ? error : "") << " in " << sql;
      sqlite3_free(error);
    });
  }
  std::int64_t scalar(const std::string& sql) {
    std::int64_t v = -1;
    withStore([&](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    });
    return v;
  }
  std::string text(const std::string& sql) {
    std::string v;
    withStore([&](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    });
    return v;
  }
  static std::string q(const std::string& s) { return "'" + s + "'"; }
  // The id of the seeded user of that name ("Aoi", "Ren", "Mika", "Sora").
  std::string seeded(const std::string& name) {
    return text("SELECT id FROM users WHERE name = " + q(name));
  }
  // `n` new users named "<prefix> 1" .. "<prefix> n" with the seeded faces in turn; their ids.
  std::vector<std::string> addUsers(int n, const std::string& prefix) {
    std::vector<std::string> ids;
    std::string sql = "BEGIN;";
    for (int i = 1; i <= n; ++i) {
      const std::string id = me() + "-" + prefix + "-" + std::to_string(i);
      ids.push_back(id);
      sql += "INSERT INTO users (id, password_salt, password_hash, name, thumb, created) SELECT " +
             q(id) + ", '', '', " + q(prefix + " " + std::to_string(i)) +
             ", thumb, 0 FROM users WHERE thumb != '' AND created > 0 ORDER BY created, name LIMIT "
             "1 OFFSET " +
             std::to_string(i % 4) + ";";
    }
    exec(sql + "COMMIT;");
    return ids;
  }
  // `from` follows each of `to`, the first one made last (so the lists, newest first, show
  // them in the given order).
  void follow(const std::string& from, const std::vector<std::string>& to) {
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < to.size(); ++i)
      sql += "INSERT INTO follows (from_user_id, to_user_id, created) VALUES (" + q(from) + ", " +
             q(to[i]) + ", " + std::to_string(1000000 - static_cast<int>(i)) + ");";
    exec(sql + "COMMIT;");
  }
  void followedBy(const std::vector<std::string>& from) {
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < from.size(); ++i)
      sql += "INSERT INTO follows (from_user_id, to_user_id, created) VALUES (" + q(from[i]) +
             ", " + q(me()) + ", " + std::to_string(1000000 - static_cast<int>(i)) + ");";
    exec(sql + "COMMIT;");
  }
  bool follows(const std::string& from, const std::string& to) {
    return scalar("SELECT COUNT(*) FROM follows WHERE from_user_id = " + q(from) +
                  " AND to_user_id = " + q(to)) == 1;
  }

  // ---- the screens, as the own page opens them
  template <typename T>
  std::shared_ptr<T> open(const char* identifier) {
    auto screen =
        std::dynamic_pointer_cast<T>(platform::Storyboard::named(MainStoryboard::kName)
                                         ->instantiateViewControllerWithIdentifier(identifier));
    EXPECT_TRUE(screen) << identifier;
    if (!screen) return nullptr;
    nav->pushViewController(screen, false);
    settle(screen);
    return screen;
  }
  std::shared_ptr<SceneFollow> openFollow() { return open<SceneFollow>("FollowScene"); }
  std::shared_ptr<SceneFollower> openFollower() { return open<SceneFollower>("FollowerScene"); }
  // Waits for the load under way to end and the table to take it.
  void settle(const std::shared_ptr<FollowListScene>& s) {
    waitFor([&] { return !s->reloading(); });
    app->window->layoutIfNeeded();
  }
  // The loaded pages' sizes.
  static std::vector<int> pageSizes(const std::shared_ptr<FollowListScene::Pages>& pages) {
    std::vector<int> sizes;
    if (pages)
      for (const auto& p : *pages) sizes.push_back(static_cast<int>(p.size()));
    return sizes;
  }
  std::shared_ptr<platform::TableViewCell> cell(const std::shared_ptr<FollowListScene>& s,
                                                int section, int row) {
    auto table = s->tableView();
    table->scrollToRowAtIndexPath({section, row}, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath({section, row});
  }
  std::shared_ptr<UIFollowButton> button(const std::shared_ptr<platform::TableViewCell>& c) {
    return c ? std::dynamic_pointer_cast<UIFollowButton>(c->viewWithTag(3)) : nullptr;
  }
  // The finger pulls the list: past the end (up) or above the top (down), then lets go.
  bool pull(const std::shared_ptr<FollowListScene>& s, bool up) {
    auto table = s->tableView();
    const double h = table->frame().height();
    const double c = table->contentSize().height;
    table->setContentOffset({0, up ? std::max(0.0, c - h) : 0.0});
    std::string error;
    bool ok = driver->drag(table, {0, up ? -140.0 : 200.0}, 10, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  bool tapView(const std::shared_ptr<platform::View>& v) {
    std::string error;
    bool ok = driver->tap(v, &error);
    EXPECT_TRUE(ok) << error << (v ? "" : " (no view)");
    return ok;
  }

  static inline int users_ = 0;
  std::shared_ptr<RecordingTransport> transport;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<Scene> root;
  std::shared_ptr<platform::NavigationController> nav;
  std::unique_ptr<platform::Driver> driver;
};

inline std::string L(const std::string& key) { return NETBase::Localized(key); }

}  // namespace follow_test
