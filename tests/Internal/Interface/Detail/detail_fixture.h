#pragma once
// The post detail against a local service seeded with a neighbourhood of posts and comments: a
// signed-in user, a window whose root is a navigation stack, and a transport that counts the
// requests the screens send. Comments are added straight into the service's store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/Scene.h"
#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/View/UICommentCell.h"
#include "Interface/View/UIMoreCell.h"
#include "Interface/View/UIReportViolation.h"
#include "Interface/View/UITablePostData.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/JSONHelper.h"
#include "Services/NETBase.h"
#include "Services/PostData.h"
#include "Services/UserDataManager.h"
#include "support/service_test.h"

namespace detail_test {

// Passes every request to the real transport and keeps "METHOD /path" of each.
class CountingTransport : public platform::Transport {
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
  // How many requests began with `prefix` ("GET /comments/12.json").
  std::size_t count(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& s : seen_)
      if (s.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  void note(const platform::URLRequest& request) {
    auto url = platform::URL::Parse(request.url);
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(request.method + " " + (url ? url->path() : request.url));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

class DetailTest : public testing_support::LocalServiceTest {
 protected:
  static void SetUpTestSuite() {
    service = new testsupport::LocalService();
    testsupport::LocalService::Options options;
    options.seed = std::make_pair(35.6812, 139.7671);
    ASSERT_TRUE(service->start(options)) << service->error();
    // The voices and pictures live under the store's public host name.
    service->mergeSettings(
        {{"hosts", {{service->bucket(), "https://127.0.0.1:" + std::to_string(service->port())}}}});
  }

  void SetUp() override {
    LocalServiceTest::SetUp();
    transport = std::make_shared<CountingTransport>();
    platform::SetTransport(transport);
    signIn("reader-" + std::to_string(++users_) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
  // A new post by a seeded author, with the first seeded post's voice and no photo.
  std::int64_t newPost() {
    exec(
        "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
        "SELECT user_id, 'test', '', '', voice, '', lat, lng, created FROM posts ORDER BY id "
        "LIMIT 1");
    return scalar("SELECT MAX(id) FROM posts");
  }
  // `n` comments on `post` by seeded user `seedUser` (0 to 3; -1: the signed-in user), in order,
  // each with the voice of seeded comment (i % 6) + 1.
  void addComments(std::int64_t post, int n, int seedUser = -1) {
    const std::string user = seedUser < 0
                                 ? "'" + me() + "'"
                                 : "(SELECT id FROM users ORDER BY created, name LIMIT 1 OFFSET " +
                                       std::to_string(seedUser) + ")";
    std::string sql = "BEGIN;";
    for (int i = 0; i < n; ++i) {
      sql += "INSERT INTO comments (post_id, user_id, comment, voice, created) SELECT " +
             std::to_string(post) + ", " + user + ", 'c" + std::to_string(i) + "', voice, 1000 + " +
             std::to_string(i) + " FROM comments WHERE id = " + std::to_string(i % 6 + 1) + ";";
    }
    sql += "COMMIT;";
    exec(sql);
  }

  // The post as the service gives it to the signed-in user.
  std::shared_ptr<PostData> fetchPost(std::int64_t id) {
    auto reply = NETBase::GetConnectionSync("/posts/" + std::to_string(id) + ".json");
    if (!reply) return nullptr;
    return PostData::makePostDataFromJSON((*reply)["data"]);
  }

  // ---- the screen
  std::shared_ptr<ScenePostDetail> open(std::shared_ptr<PostData> post) {
    auto detail = std::make_shared<ScenePostDetail>();
    detail->setPostData(std::move(post));
    nav->pushViewController(detail, false);
    return detail;
  }
  std::shared_ptr<ScenePostDetail> openID(nlohmann::json id) {
    auto detail = std::make_shared<ScenePostDetail>();
    detail->setStringPostData(std::move(id));
    nav->pushViewController(detail, false);
    return detail;
  }
  // Waits until the comment row settles (not loading and no fetch running).
  void settle(const std::shared_ptr<ScenePostDetail>& d) {
    waitFor([&] {
      auto more = moreCell(d);
      return more && !more->loading && !d->tableView->tableView->hasPendingReload();
    });
  }
  std::shared_ptr<UIMoreCell> moreCell(const std::shared_ptr<ScenePostDetail>& d) {
    auto table = d->tableView->tableView;
    const int last = table->numberOfSections() - 1;
    table->scrollToRowAtIndexPath({last, 0}, platform::TableViewScrollPosition::Bottom, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<UIMoreCell>(table->cellForRowAtIndexPath({last, 0}));
  }
  std::shared_ptr<UICommentCell> commentCell(const std::shared_ptr<ScenePostDetail>& d, int section,
                                             int row) {
    auto table = d->tableView->tableView;
    table->scrollToRowAtIndexPath({section, row}, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<UICommentCell>(table->cellForRowAtIndexPath({section, row}));
  }
  int loadedComments(const PostData& post) {
    int n = 0;
    if (post.arrayComment)
      for (const auto& p : *post.arrayComment) n += static_cast<int>(p.size());
    return n;
  }
  // Presses the button titled `title` of the question once it shows (after the current step).
  void answerNextQuestion(const std::string& title, std::function<void()> meanwhile = nullptr) {
    pendingAnswer_ = platform::Timer::schedule(0.2, false, [this, title, meanwhile] {
      if (meanwhile) meanwhile();
      std::string error;
      EXPECT_TRUE(driver->press(title, &error)) << error;
    });
  }
  bool tapView(const std::shared_ptr<platform::View>& v) {
    std::string error;
    bool ok = driver->tap(v, &error);
    EXPECT_TRUE(ok) << error << (v ? "" : " (no view)");
    return ok;
  }

  static inline int users_ = 0;
  std::shared_ptr<CountingTransport> transport;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<Scene> root;
  std::shared_ptr<platform::NavigationController> nav;
  std::unique_ptr<platform::Driver> driver;
  std::shared_ptr<platform::Timer> pendingAnswer_;
};

inline std::string L(const std::string& key) { return NETBase::Localized(key); }

}  // namespace detail_test
