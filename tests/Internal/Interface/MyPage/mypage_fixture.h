#pragma once
// The own page and other users' pages against the local service: the post detail's fixture (a
// seeded neighbourhood, a signed-in user, a window with a navigation stack, a counting transport),
// plus posts of the signed-in user added straight into the service's store, a device with Twitter
// and Facebook accounts and LINE, and Twitter and Facebook answered by the test.
#include <algorithm>
#include <string>
#include <vector>

#include "Interface/NibLayouts.h"
#include "Interface/Scene/SceneMyPage.h"
#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/ProfileTopCell.h"
#include "Interface/View/UIFollowButton.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Interface/View/UIUserFaceView.h"
#include "Internal/Interface/Detail/detail_fixture.h"
#include "Platform/foundation/device_options.h"
#include "Platform/services/analytics.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/action_sheet.h"
#include "Services/AppEnvironment.h"
#include "Services/UserData.h"
#include "Voice/AudioManager.h"
#include "support/social_fixture.h"

namespace mypage_test {

using detail_test::L;

// The counting transport that answers Twitter and Facebook itself (they never leave the machine).
class SocialTransport : public detail_test::CountingTransport {
 public:
  std::shared_ptr<platform::TransportTask> start(const platform::URLRequest& request,
                                                 platform::TransportHandlers handlers) override {
    if (auto canned = social(request)) {
      auto task = std::make_shared<Task>();
      platform::PostMain([task, handlers, canned] {
        if (task->cancelled) return;
        if (handlers.onResponse) handlers.onResponse(*canned->response);
        if (handlers.onData) handlers.onData(canned->body);
        if (handlers.onFinish) handlers.onFinish();
      });
      return task;
    }
    return testing_support::RecordingTransport::start(request, std::move(handlers));
  }
  platform::TransportResult send(const platform::URLRequest& request) override {
    if (auto canned = social(request)) return *canned;
    return testing_support::RecordingTransport::send(request);
  }
  // Requests sent to `host`.
  std::size_t sentTo(const std::string& host) const {
    std::lock_guard<std::mutex> lock(socialMutex_);
    return static_cast<std::size_t>(std::count(hosts_.begin(), hosts_.end(), host));
  }

 private:
  struct Task : platform::TransportTask {
    bool cancelled = false;
    void cancel() override { cancelled = true; }
  };
  std::optional<platform::TransportResult> social(const platform::URLRequest& request) {
    auto reply = testing_support::SocialReply(request);
    if (reply) {
      std::lock_guard<std::mutex> lock(socialMutex_);
      hosts_.push_back(testing_support::SocialHost(request));
    }
    return reply;
  }
  mutable std::mutex socialMutex_;
  std::vector<std::string> hosts_;
};

class MyPageTest : public detail_test::DetailTest {
 protected:
  void SetUp() override {
    std::string error;
    auto device =
        platform::DeviceOptions::fromJSONText(testing_support::SocialDevice().dump(), &error);
    ASSERT_TRUE(device) << error;
    DetailTest::SetUp();
    NibLayouts::registerAll();
    platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
    platform::DeviceOptions::setCurrent(*device);
    AppEnvironment::applyCurrent();
    social = std::make_shared<SocialTransport>();
    transport = social;
    platform::SetTransport(social);
  }
  void TearDown() override {
    platform::ActionSheet::resetRegistry();
    DetailTest::TearDown();
    platform::DeviceOptions::resetCurrent();
  }

  // `n` posts of the signed-in user, newest first: post i was made at 1.7e9 - 60 i, its body is
  // "p<i>", its voice a seeded voice and every other one has a seeded photo. Returns their ids,
  // newest first.
  std::vector<std::int64_t> addMyPosts(int n) {
    // Ids are never reused: the new rows are those after the highest id ever given.
    const std::int64_t before = scalar(
        "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'posts'), 0), "
        "COALESCE((SELECT MAX(id) FROM posts), 0))");
    std::string sql = "BEGIN;";
    for (int i = 0; i < n; ++i) {
      sql +=
          "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
          "SELECT '" +
          me() + "', 'p" + std::to_string(i) + "', " +
          (i % 2 ? "''" : "(SELECT image FROM posts WHERE image <> '' ORDER BY id LIMIT 1)") +
          ", '', voice, '', lat, lng, " + std::to_string(1.7e9 - 60.0 * i) +
          " FROM posts ORDER BY id LIMIT 1 OFFSET " + std::to_string(i % 6) + ";";
    }
    sql += "COMMIT;";
    exec(sql);
    std::vector<std::int64_t> ids;
    withStore([&](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT id FROM posts WHERE id > ? ORDER BY id", -1, &st, nullptr);
      sqlite3_bind_int64(st, 1, before);
      while (st && sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
      sqlite3_finalize(st);
    });
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
    return ids;
  }
  // The id of seeded user `k` (0 to 3: Aoi, Ren, Mika, Sora).
  std::string seeded(int k) {
    std::string id;
    withStore([&](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT id FROM users ORDER BY created, name LIMIT 1 OFFSET ?", -1,
                         &st, nullptr);
      sqlite3_bind_int(st, 1, k);
      if (st && sqlite3_step(st) == SQLITE_ROW)
        id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    });
    return id;
  }

  // ---- the own page
  std::shared_ptr<SceneMyPage> openMyPage() {
    auto page = std::make_shared<SceneMyPage>();
    nav->pushViewController(page, false);
    return page;
  }
  // Waits until no page is loading.
  void settle(const std::shared_ptr<SceneMyPage>& p) {
    waitFor([&] { return p->arrayMyPost.has_value() && !p->reloading(); });
    p->tableView()->layoutIfNeeded();
  }
  std::vector<int> pageSizes(const SceneMyPage& p) {
    std::vector<int> sizes;
    if (p.arrayMyPost)
      for (const auto& page : *p.arrayMyPost) sizes.push_back(static_cast<int>(page.size()));
    return sizes;
  }
  template <typename Screen>
  std::shared_ptr<UIPostDataFirstCell> postCell(const std::shared_ptr<Screen>& s, int section,
                                                int row) {
    auto table = s->tableView();
    table->scrollToRowAtIndexPath({section, row}, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<UIPostDataFirstCell>(
        table->cellForRowAtIndexPath({section, row}));
  }
  template <typename Screen>
  std::shared_ptr<ProfileTopCell> header(const std::shared_ptr<Screen>& s) {
    auto table = s->tableView();
    table->scrollToRowAtIndexPath({0, 0}, platform::TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<ProfileTopCell>(table->cellForRowAtIndexPath({0, 0}));
  }
  static std::string text(const std::weak_ptr<platform::Label>& l) {
    auto label = l.lock();
    return label ? label->text() : "<none>";
  }
  // The scene identifier of the screen on top (a placeholder names its scene).
  std::string topScene() {
    auto top = nav->topViewController();
    if (auto p = std::dynamic_pointer_cast<platform::PlaceholderViewController>(top))
      return p->sceneIdentifier();
    return top ? top->storyboardIdentifier() : "";
  }

  // ---- another user's page
  std::shared_ptr<SceneProfile> openProfile(const std::string& id) {
    auto page = std::make_shared<SceneProfile>();
    page->setUserID(id);
    nav->pushViewController(page, false);
    return page;
  }
  void settle(const std::shared_ptr<SceneProfile>& p) {
    waitFor([&] { return p->arrayPostData.has_value(); });
    p->tableView()->layoutIfNeeded();
  }

  // "category/action/label" of every analytics event so far, and the screen views' names.
  static std::vector<std::string> analytics(const std::string& call) {
    std::vector<std::string> out;
    for (const auto& c : platform::ServiceLog::Instance()->calls("analytics")) {
      if (c.call != call) continue;
      auto args = nlohmann::json::parse(c.args, nullptr, false);
      auto text = [&](const char* key) {
        return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : "";
      };
      out.push_back(call == "sendEvent"
                        ? text("category") + "/" + text("action") + "/" + text("label")
                        : text("screenName"));
    }
    return out;
  }

  std::shared_ptr<SocialTransport> social;
};

}  // namespace mypage_test
