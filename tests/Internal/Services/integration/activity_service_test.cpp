// The activity and notification stores fetching from the local service over HTTPS: what other
// users do to the signed-in user after the last-notify time arrives as unread activities.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "Platform/base/run_loop.h"
#include "Platform/base/uuid.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Services/ActivityData.h"
#include "Services/ActivityManager.h"
#include "Services/NETAccount.h"
#include "Services/NotifyData.h"
#include "Services/NotifyManager.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/local_service.h"

namespace {

using nlohmann::json;

// Records the outcome of one NETAccount request; newAccount waits until either field is set.
struct AccountRecorder : NETAccountDelegate {
  std::shared_ptr<AccountResult> result;
  bool failed = false;
  void donePost(std::shared_ptr<AccountResult> r) override { result = r; }
  void failedPost() override { failed = true; }
};

// One counter serves both store delegates, so fetchWith works the same for ActivityManager and
// NotifyManager.
struct StoreRecorder : ActivityManagerDelegate, NotifyManagerDelegate {
  int calls = 0;
  void callbackAddedActivity() override { ++calls; }
  void callbackAddedNotify() override { ++calls; }
};

// The credentials of one account, to act as that user.
struct Account {
  std::string id, password, token;
};

class ActivityService : public ::testing::Test {
 protected:
  // One service is started for the whole suite, with a seed pair that matches the coordinates of
  // the test post.
  static void SetUpTestSuite() {
    service = new testsupport::LocalService();
    testsupport::LocalService::Options options;
    options.seed = std::make_pair(35.0, 139.0);
    ASSERT_TRUE(service->start(options)) << service->error();
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }

  void SetUp() override {
    // Each test stops here if the suite's service did not start.
    ASSERT_TRUE(service && service->running());
    // Each test gets a new main run loop on the real clock.
    platform::RunLoop::resetMain(std::make_shared<platform::RealClock>());
    // mkdtemp replaces the X's in place, so every test gets its own home directory, which TearDown
    // removes.
    char pattern[] = "/tmp/tavri-activity-XXXXXX";
    home = mkdtemp(pattern);
    platform::Paths::setCurrentHome(home);
    ASSERT_TRUE(platform::Paths::current()->prepare());
    auto settings = platform::Settings::load(service->settingsPath());
    ASSERT_TRUE(settings);
    platform::Settings::setCurrent(*settings);
    // A fresh config trusts the service's CA and keeps no other setting from earlier tests.
    platform::URLLoadingConfig config;
    config.caFile = service->caPath();
    platform::SetURLLoadingConfig(config);
    platform::SetTransport(nullptr);
    // Singletons left by an earlier test are dropped before this test touches them.
    reset();
    // Each shown alert is stored as "title|message", the form the assertions compare against.
    platform::AlertView::setShowObserver(
        [this](platform::AlertView& a) { shown.push_back(a.title() + "|" + a.message()); });
  }
  void TearDown() override {
    platform::AlertView::setShowObserver(nullptr);
    reset();
    platform::SetURLLoadingConfig({});
    platform::Settings::resetCurrent();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  // Drops every singleton the tests touch; it runs both before and after each test.
  static void reset() {
    ActivityManager::resetInstance();
    NotifyManager::resetInstance();
    platform::AlertView::resetRegistry();
    ReloginAlertView::resetInstance();
    UserDataManager::resetInstance();
    platform::MobileBackend::resetInstance();
    platform::Application::resetShared();
  }

  std::shared_ptr<MineUserData> mine() { return UserDataManager::Instance()->mineData(); }
  // Only rewrites the own record's credentials and sends nothing; the requests that follow use
  // these credentials.
  void become(const Account& account) {
    mine()->userData->user_id = account.id;
    mine()->password = account.password;
    mine()->sessionToken = account.token;
  }
  // Creates a new account on the service and signs the own record in as it.
  Account newAccount(const std::string& name) {
    // A new UUID with an empty password and token makes the creation below register a new user
    // instead of reusing the previous account.
    become({platform::NewUUIDString(), "", ""});
    auto recorder = std::make_shared<AccountRecorder>();
    auto request = std::make_shared<NETAccount>();
    request->delegate = recorder;
    request->createAccount(name, "", "Osaka", UserDataManager::Instance()->getUserID(), "", "", 3);
    platform::RunLoop::main().runUntil([&] { return recorder->result || recorder->failed; }, 30);
    // EXPECT rather than ASSERT because the function returns a value; after a failure the returned
    // credentials are whatever the record holds.
    EXPECT_TRUE(recorder->result) << "account creation failed";
    if (recorder->result) {
      UserDataManager::Instance()->updateMyData(name, "", "", "", "Osaka", *recorder->result);
    }
    // Fields that are unset become empty strings.
    return {mine()->userData->user_id.value_or(""), mine()->password.value_or(""),
            mine()->sessionToken.value_or("")};
  }
  // A signed POST as the current own record; the reply's "data" (null when it failed).
  json post(const std::string& path, const json* body = nullptr) {
    // There is no query part, and `body` stays null for paths that take none.
    auto reply = NETBase::SendSync(NETBase::MakeRequest("POST", path, std::nullopt, body));
    EXPECT_TRUE(reply.success()) << path;
    // A missing "data" key also gives null json.
    return reply.success() ? reply.body->value("data", json()) : json();
  }
  template <typename Manager>
  void fetchWith(Manager& manager, const std::shared_ptr<StoreRecorder>& recorder) {
    // The count is taken before the request, so a callback from an earlier fetch with the same
    // recorder does not end the wait.
    const int before = recorder->calls;
    manager.reqUpdate();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return recorder->calls > before; }, 30))
        << "no answer in time";
  }

  // Shared by every test of the suite; it is created in SetUpTestSuite and deleted in
  // TearDownTestSuite.
  static testsupport::LocalService* service;
  std::string home;
  std::vector<std::string> shown;
};

testsupport::LocalService* ActivityService::service = nullptr;

TEST_F(ActivityService, LikeAndFollowByAnotherUserArriveAfterTheLastNotifyTime) {
  const Account ann = newAccount("Ann");
  json postBody = {{"body", "hello"}, {"lat", 35.0}, {"lng", 139.0}, {"tag", {1}}};
  // postId is a JSON number and dump() gives its digits, so an id of 7 makes the path
  // "/posts/7.json".
  const json postId = post("/posts/add.json", &postBody)["id"];
  ASSERT_TRUE(postId.is_number());
  const std::string postPath = "/posts/" + postId.dump() + ".json";

  const Account ben = newAccount("Ben");
  // Ben's favorite is made before Ann's last-notify time is set, so it must not show among her
  // activities.
  post("/favorites/" + postId.dump() + ".json");  // before the last-notify time

  become(ann);
  // Run as Ann, this records her last-notify time; only Ben's like and follow come after it.
  UserDataManager::Instance()->setLastNotify();

  become(ben);
  json like = {{"post_id", postId}, {"volume", 40}};
  post("/likes/" + postId.dump() + ".json", &like);
  post("/follows/" + ann.id + ".json");

  become(ann);
  auto store = ActivityManager::Instance();
  auto recorder = std::make_shared<StoreRecorder>();
  store->delegate = recorder;
  fetchWith(*store, recorder);
  ASSERT_EQ(store->getActivityCount(), 2);
  EXPECT_EQ(store->getNotReadingCount(), 2);
  // A set is used because the order of the two activities is not checked.
  std::set<std::pair<std::string, std::string>> seen;
  for (int i = 0; i < 2; ++i) {
    auto activity = store->getActivityDataFromIndex(i);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->from_user_id, ben.id);
    EXPECT_EQ(activity->from_user_name, "Ben");
    EXPECT_FALSE(activity->is_read);
    // Only the length of `created` is checked: 21 characters, as in the sample.
    EXPECT_EQ(activity->created.value_or("").size(), std::string("2014-12-01 10:00:00.0").size());
    seen.insert({activity->type.value_or(""), activity->path.value_or("")});
  }
  EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{
                      {"Like", postPath}, {"Follow", "/users/" + ben.id + ".json"}}));

  // The same time brings them again: nothing is added, the read row stays read.
  store->setIsRead(store->getActivityDataFromIndex(0)->data_id);
  fetchWith(*store, recorder);
  EXPECT_EQ(store->getActivityCount(), 2);
  EXPECT_EQ(store->getNotReadingCount(), 1);
  // The message after << is built only when the check fails, so shown.front() is read only when
  // `shown` has an entry.
  EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(ActivityService, NotificationsAreFetchedFromTheNewestStoredOne) {
  newAccount("Cy");
  auto store = NotifyManager::Instance();
  auto recorder = std::make_shared<StoreRecorder>();
  store->delegate = recorder;

  // Opening the activity screen moves the last-notify time: notifications never fetched before it
  // still arrive.
  UserDataManager::Instance()->setLastNotify();
  // The first fetch finds two notifications even though the last-notify time was just moved.
  fetchWith(*store, recorder);
  ASSERT_EQ(store->getNotifyCount(), 2);
  // The next fetch asks from the newest stored one and adds nothing twice.
  fetchWith(*store, recorder);
  ASSERT_EQ(store->getNotifyCount(), 2);
  // Index 0 holds the newest notification.
  auto newest = store->getNotifyDataFromIndex(0);
  EXPECT_EQ(newest->title, "Share the sounds of your town");
  // The body must begin with the service's base URL followed by "/notices/".
  EXPECT_EQ(newest->body.value_or("").rfind(service->baseURL() + "/notices/", 0), 0u);
  EXPECT_FALSE(newest->is_read);
  EXPECT_EQ(store->getNotifyDataFromIndex(1)->title, "Welcome to TAVRI");
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace
