// The account layer's guards and the own-record updates the account screens rely on: requests
// whose path needs an id that is missing, user replies without an id, the profile refresh and its
// callback, the profile edit's record update, the first-launch flag, and waits that end with the
// application's loop.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/base/run_loop.h"
#include "Services/NETAccount.h"
#include "Services/NETGetComment.h"
#include "Services/NETGoodPost.h"
#include "Services/NETPullAccount.h"
#include "Services/NETRegister.h"
#include "Services/NETUserDelete.h"
#include "Services/NETUserGet.h"
#include "Services/UserData.h"
#include "support/api_env.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

struct Recorder : NETUserGetDelegate,
                  NETAccountDelegate,
                  NETGoodPostDelegate,
                  NETGetCommentDelegate,
                  UserDataManagerDelegate {
  std::vector<std::string> heard;
  std::shared_ptr<UserData> user;
  void doneGetUser(const std::shared_ptr<UserData>& u) override {
    user = u;
    heard.push_back("doneGetUser");
  }
  void failedGetUser() override { heard.push_back("failedGetUser"); }
  void failedGetUserConnection() override { heard.push_back("failedGetUserConnection"); }
  void donePost(std::shared_ptr<AccountResult>) override { heard.push_back("donePost"); }
  void failedPost() override { heard.push_back("failedPost"); }
  void doneGoodPost(std::int32_t) override { heard.push_back("doneGoodPost"); }
  void failedGoodPost() override { heard.push_back("failedGoodPost"); }
  void doneGetComment(const PostData::CommentPage&) override { heard.push_back("doneGetComment"); }
  void failedGetComment() override { heard.push_back("failedGetComment"); }
  void doneUserDataUpdate() override { heard.push_back("doneUserDataUpdate"); }
};

// Each request whose path needs an id is given none (or an empty one): nothing goes out and the
// caller hears its failure.
TEST(AccountLayer, RequestsWithoutTheirIdAreNotSent) {
  ApiEnv env;
  struct Case {
    const char* name;
    std::function<void(const std::shared_ptr<Recorder>&)> send;
    const char* heard;
  };
  const Case cases[] = {
      {"user read",
       [](auto r) {
         auto q = std::make_shared<NETUserGet>();
         q->delegate = r;
         q->getUser("");
       },
       "failedGetUserConnection"},
      {"profile edit",
       [](auto r) {
         auto q = std::make_shared<NETAccount>();
         q->delegate = r;
         q->postAccount("Name", "", "", std::nullopt, "", "", -1);
       },
       "failedPost"},
      {"like",
       [](auto r) {
         auto q = std::make_shared<NETGoodPost>();
         q->delegate = r;
         q->postToServer(json(""), 50);
       },
       "failedGoodPost"},
      {"comments of a post without id",
       [](auto r) {
         auto q = std::make_shared<NETGetComment>();
         q->requestComment(std::make_shared<PostData>(), 0, r);
       },
       "failedGetComment"},
  };
  for (const Case& c : cases) {
    auto r = std::make_shared<Recorder>();
    c.send(r);
    env.loop.runFor(1);
    EXPECT_EQ(r->heard, std::vector<std::string>{c.heard}) << c.name;
  }
  // The synchronous forms fail at once, without a transport alert.
  EXPECT_FALSE(NETUserGet::getUserSync(""));
  EXPECT_FALSE(std::make_shared<NETUserDelete>()->deleteUser(""));
  EXPECT_FALSE(NETAccount::restorePassword("pw", ""));
  EXPECT_TRUE(env.requests().empty());
  EXPECT_TRUE(env.shown.empty());
}

// A successful reply whose user has no non-empty "id" is no user, read either way.
TEST(AccountLayer, UserWithoutIdIsNoUser) {
  ApiEnv env;
  const char* replies[] = {R"({"success": true, "data": {"name": "Nobody"}})",
                           R"({"success": true, "data": {"id": "", "name": "Nobody"}})",
                           R"({"success": true, "data": {"id": null}})",
                           R"({"success": true, "data": "u7"})"};
  for (const char* reply : replies) {
    env.route("GET", "/users/u7.json", ApiEnv::Json(200, reply));
    EXPECT_FALSE(NETUserGet::getUserSync("u7")) << reply;
    auto r = std::make_shared<Recorder>();
    auto q = std::make_shared<NETUserGet>();
    q->delegate = r;
    q->getUser("u7");
    env.loop.runFor(1);
    EXPECT_EQ(r->heard, std::vector<std::string>{"failedGetUser"}) << reply;
  }
  env.route("GET", "/users/u7.json",
            ApiEnv::Json(200, R"({"success": true, "data": {"id": 7, "name": "Seven"}})"));
  auto user = NETUserGet::getUserSync("u7");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->user_id, "7");
}

TEST(AccountLayer, ProfileRefreshUpdatesTheRecordAndTellsTheDelegateOnce) {
  ApiEnv env;
  env.signIn("user-1", "pw-1", "token-1");
  auto manager = UserDataManager::Instance();
  auto r = std::make_shared<Recorder>();

  // A reply without an id keeps the own id; the delegate still hears the end, once.
  env.route("GET", "/users/user-1.json",
            ApiEnv::Json(200, R"({"success": true, "data": {"name": "Blank"}})"));
  manager->updatedDelegate = r;
  manager->updateMyProfileAsync();
  env.loop.runFor(1);
  EXPECT_EQ(r->heard, std::vector<std::string>{"doneUserDataUpdate"});
  EXPECT_FALSE(manager->updatedDelegate);
  EXPECT_EQ(env.saved()->userData->user_id, "user-1");

  r->heard.clear();
  env.route("GET", "/users/user-1.json",
            ApiEnv::Json(200, R"({"success": true, "data": {"id": "user-1", "name": "Hana",
                "thumb": "http://m/t.jpg", "post_count": 3}})"));
  manager = UserDataManager::Instance();
  manager->updatedDelegate = r;
  manager->updateMyProfileAsync();
  env.loop.runFor(1);
  EXPECT_EQ(r->heard, std::vector<std::string>{"doneUserDataUpdate"});
  auto saved = env.saved();
  EXPECT_EQ(saved->userData->user_id, "user-1");
  EXPECT_EQ(saved->userData->name, "Hana");
  EXPECT_EQ(saved->userData->thumb, "http://m/t.jpg");
  EXPECT_EQ(saved->userData->post_count, 3);
  EXPECT_EQ(saved->password, "pw-1");  // the account's own fields stay

  // Without an own id nothing is asked and the delegate still hears the end.
  r->heard.clear();
  manager = UserDataManager::Instance();
  manager->mineData()->userData->user_id = "";
  const auto before = env.requests().size();
  manager->updatedDelegate = r;
  manager->updateMyProfileAsync();
  env.loop.runFor(1);
  EXPECT_EQ(r->heard, std::vector<std::string>{"doneUserDataUpdate"});
  EXPECT_EQ(env.requests().size(), before);
}

TEST(AccountLayer, ProfileEditAndFirstLaunchAreSaved) {
  ApiEnv env;
  env.signIn("user-1", "pw-1", "token-1");
  auto manager = UserDataManager::Instance();
  manager->mineData()->userData->favorites_area = "Old area";
  manager->updateMyData("Hana", "http://m/f.jpg", "", "Hello\nthere");
  auto saved = env.saved();
  EXPECT_EQ(saved->userData->name, "Hana");
  EXPECT_EQ(saved->userData->image, "http://m/f.jpg");
  EXPECT_EQ(saved->userData->thumb, "");
  EXPECT_EQ(saved->userData->description, "Hello\nthere");
  EXPECT_EQ(saved->userData->favorites_area, "Old area");  // the area is not kept locally
  EXPECT_EQ(saved->userData->user_id, "user-1");
  EXPECT_EQ(saved->sessionToken, "token-1");

  // The flag lives in memory only; setting it still writes the record.
  auto m = UserDataManager::Instance();
  m->mineData()->userData->name = "Unsaved";
  m->setFirstLaunch(false);
  EXPECT_FALSE(m->mineData()->isFirstLaunch);
  EXPECT_EQ(env.saved()->userData->name, "Unsaved");
}

// A link or recovery waiting for the SNS login ends when the application's loop is stopped.
TEST(AccountLayer, SnsWaitsEndWhenTheLoopStops) {
  ApiEnv env;
  env.signIn("user-1", "pw-1", "token-1");
  platform::MobileBackend::Instance()->setLoginOutcome(
      platform::LoginProvider::Twitter, platform::LoginOutcome::user("obj-t", false));
  platform::RunLoop::main().stop();
  EXPECT_FALSE(NETRegister::registerTwitter());
  EXPECT_FALSE(NETPullAccount::pullAccountFromTwitter());
  EXPECT_TRUE(env.requests().empty());
  EXPECT_EQ(env.saved()->userData->user_id, "user-1");
}

}  // namespace
