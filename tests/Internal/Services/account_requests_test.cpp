/*
 * Drives the login, account, user-read and account-deletion requests against the fake service held
 * by ApiEnv. Each test checks what is sent, what the delegate or return value receives, which
 * alerts appear and what the log holds. A test builds its own ApiEnv, routes replies by method and
 * path, starts requests and turns env.loop so the replies arrive; a routeSequence hands its
 * replies out one per request, in order. Recorder structs gather callbacks from several request
 * objects that share one recorder. The unauthorized handler is process-wide, so the tests that set
 * it clear it again, and the deletion fixture installs an app delegate, window and tutorial scene
 * before each test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/base/date.h"
#include "Platform/base/log.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/view_controller.h"
#include "Services/AppDelegate.h"
#include "Services/DeleteAccountAlertView.h"
#include "Services/NETAccount.h"
#include "Services/NETLogin.h"
#include "Services/NETUserDelete.h"
#include "Services/NETUserGet.h"
#include "Services/UserData.h"
#include "support/api_env.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

// Successful login reply; its id and session_token are expected in the AccountResult as user_id
// and session_token.
const char kLoginReply[] =
    R"({"success": true, "data": {"id": "acc-9", "session_token": "tok-9"}})";

// Collects each login outcome so that several NETLogin objects can report into one recorder: done
// keeps every result, while failed and refused count the two kinds of failure apart.
struct LoginRecorder : NETLoginDelegate {
  std::vector<std::shared_ptr<AccountResult>> done;
  int failed = 0;
  int refused = 0;
  void doneLogin(std::shared_ptr<AccountResult> result) override { done.push_back(result); }
  void failedLogin() override { ++failed; }
  void refusedLogin() override { ++refused; }
};

// The same for NETAccount: each successful post is kept and each failure counted.
struct AccountRecorder : NETAccountDelegate {
  std::vector<std::shared_ptr<AccountResult>> done;
  int failed = 0;
  void donePost(std::shared_ptr<AccountResult> result) override { done.push_back(result); }
  void failedPost() override { ++failed; }
};

// Parses a captured request's body as JSON; nlohmann's parse throws on a body that is not JSON,
// which fails the test.
json BodyJson(const platform::URLRequest& request) { return json::parse(ApiEnv::BodyOf(request)); }

TEST(NETLogin, AsynchronousLogin) {
  ApiEnv env;
  env.signIn("user-1", "pw-1", "old");
  auto recorder = std::make_shared<LoginRecorder>();
  env.routeSequence("POST", "/users/login.json",
                    {ApiEnv::Json(200, kLoginReply), ApiEnv::Json(200, R"({"success": false})"),
                     ApiEnv::NoReply()});
  // A fresh NETLogin on each turn takes the next routed reply: the first succeeds, while the
  // second (success false) and the third (no reply) fail, giving done 1 and failed 2.
  for (int i = 0; i < 3; ++i) {
    auto login = std::make_shared<NETLogin>();
    login->delegate = recorder;
    login->doLogin();
    env.loop.runFor(1);
  }
  ASSERT_EQ(recorder->done.size(), 1u);
  EXPECT_EQ(recorder->done[0]->user_id, "acc-9");
  EXPECT_EQ(recorder->done[0]->session_token, "tok-9");
  // The login result carries no password, unlike the result of account creation.
  EXPECT_FALSE(recorder->done[0]->password);
  EXPECT_EQ(recorder->failed, 2);
  // Of the two failures, only one shows an alert, and it is titled Error.
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, "Error");

  auto sent = env.requestsTo("/users/login.json");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "POST");
  // The body holds the id and password given to signIn.
  EXPECT_EQ(BodyJson(sent[0]), (json{{"id", "user-1"}, {"password", "pw-1"}}));
}

// A 401 to the login itself is a refusal of the stored id and password, told apart from other
// failures; it does not ask "Log in again?", which would only send the same refused login.
TEST(NETLogin, AnUnauthorizedLoginIsARefusalWithoutTheExpiredLoginQuestion) {
  ApiEnv env;
  env.signIn("user-1", "pw-1", "old");
  int asked = 0;
  // The handler counts any question about an expired login, and the test expects 0; the lambda
  // captures a local by reference, so it is cleared before the test ends.
  NETBase::setUnauthorizedHandler([&] { ++asked; });
  auto recorder = std::make_shared<LoginRecorder>();
  env.routeSequence(
      "POST", "/users/login.json",
      {ApiEnv::Json(401, R"({"success": false})"), ApiEnv::Json(500, R"({"success": false})")});
  for (int i = 0; i < 2; ++i) {
    auto login = std::make_shared<NETLogin>();
    login->delegate = recorder;
    login->doLogin();
    env.loop.runFor(1);
  }
  EXPECT_EQ(recorder->refused, 1);
  EXPECT_EQ(recorder->failed, 1) << "a server error is an ordinary failure";
  EXPECT_EQ(asked, 0);
  // Only the 500 shows an alert; the 401 refusal shows none.
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, "error") << "the server error's message only";
  NETBase::setUnauthorizedHandler(nullptr);
}

// A login refused because the device's clock is far from the service's (the reply's Date tells)
// is no refusal of the account: an ordinary failure with the clock message, so that nothing offers
// to give up the account for a new one.
TEST(NETLogin, AnUnauthorizedLoginFromADeviceWithAWrongClockIsNoRefusal) {
  ApiEnv env;
  env.signIn("user-1", "pw-1", "old");
  int asked = 0;
  NETBase::setUnauthorizedHandler([&] { ++asked; });
  auto recorder = std::make_shared<LoginRecorder>();
  auto stale = ApiEnv::Json(401, R"({"success": false})");
  // The reply's Date is two hours behind the device clock, which turns the 401 into an ordinary
  // failure with the clock message.
  stale.headers.set("Date", platform::HTTPDateString(platform::Now() - 2 * 3600));
  env.route("POST", "/users/login.json", stale);
  auto login = std::make_shared<NETLogin>();
  login->delegate = recorder;
  login->doLogin();
  env.loop.runFor(1);
  EXPECT_EQ(recorder->refused, 0);
  EXPECT_EQ(recorder->failed, 1);
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, platform::LocalizedString("ClockDiffersTitle"));
  NETBase::setUnauthorizedHandler(nullptr);
}

TEST(NETLogin, SynchronousLogin) {
  ApiEnv env;
  env.signIn();
  env.routeSequence("POST", "/users/login.json",
                    {ApiEnv::Json(200, kLoginReply), ApiEnv::Json(200, R"({"success": false})"),
                     ApiEnv::NoReply()});
  // Returns the result directly; the first routed reply succeeds and shows no alert.
  auto ok = std::make_shared<NETLogin>()->doLoginSync();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->session_token, "tok-9");
  EXPECT_TRUE(env.shown.empty());

  // With success false the result is empty and an Error alert carries the LoginCanceled message.
  EXPECT_FALSE(std::make_shared<NETLogin>()->doLoginSync());
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, "Error");
  EXPECT_EQ(env.shown[0].message, platform::LocalizedString("LoginCanceled"));

  // With no reply the result is also empty, but the alert's message differs from LoginCanceled,
  // which tells the two failures apart.
  EXPECT_FALSE(std::make_shared<NETLogin>()->doLoginSync());
  ASSERT_EQ(env.shown.size(), 2u);
  EXPECT_EQ(env.shown[1].title, "Error");
  EXPECT_NE(env.shown[1].message, platform::LocalizedString("LoginCanceled"));
}

TEST(NETAccount, CreateAccount) {
  ApiEnv env;
  // The id already in the stored user record, which creation sends as the new account's id.
  const std::string recordId = *env.mine()->userData->user_id;
  env.route(
      "POST", "/users.json",
      ApiEnv::Json(200, R"({"success": true, "data": {"id": "x", "session_token": "s3cr3t"}})"));
  auto recorder = std::make_shared<AccountRecorder>();
  platform::LogCapture log;
  // Both creations start before the loop turns, so two requests are in flight at once and each
  // receives the same routed reply.
  for (int i = 0; i < 2; ++i) {
    auto account = std::make_shared<NETAccount>();
    account->delegate = recorder;
    // The nullopt name, description and image arrive as empty strings, and the tag argument 5 is
    // sent as the list [1, 3].
    account->createAccount(std::nullopt, std::nullopt, "Kyoto", recordId, std::nullopt, "t.jpg", 5);
  }
  env.loop.runFor(1);

  auto sent = env.requestsTo("/users.json");
  ASSERT_EQ(sent.size(), 2u);
  json body = BodyJson(sent[0]);
  EXPECT_EQ(body["id"], recordId);
  EXPECT_EQ(body["name"], "");
  EXPECT_EQ(body["description"], "");
  EXPECT_EQ(body["favorites_area"], "Kyoto");
  EXPECT_EQ(body["image"], "");
  EXPECT_EQ(body["thumb"], "t.jpg");
  EXPECT_EQ(body["tag"], json::array({1, 3}));
  // A password is generated for each call: 44 characters here, and a different one on the second
  // call.
  const std::string password = body["password"];
  EXPECT_EQ(password.size(), 44u);
  EXPECT_NE(BodyJson(sent[1])["password"], password);

  ASSERT_EQ(recorder->done.size(), 2u);
  // The generated password comes back in the result, so the caller can keep it.
  EXPECT_EQ(recorder->done[0]->password, password);
  EXPECT_EQ(recorder->done[0]->session_token, "s3cr3t");
  // The reply is logged as received, but the log holds neither the session token nor the password.
  EXPECT_TRUE(log.contains("received"));
  EXPECT_FALSE(log.contains("s3cr3t"));
  EXPECT_FALSE(log.contains(password));

  // A record whose id was emptied sends a new UUID.
  env.mine()->userData->user_id = "";
  // Uses empty strings and tag 0; the emptied id makes the request send a fresh UUID, which is 36
  // characters in its text form.
  std::make_shared<NETAccount>()->createAccount("Ann", "", "", "", "", "", 0);
  env.loop.runFor(1);
  EXPECT_EQ(BodyJson(env.requestsTo("/users.json").back())["id"].get<std::string>().size(), 36u);
}

TEST(NETAccount, EditProfileAndPassword) {
  ApiEnv env;
  // An id with a slash tests escaping: it appears in the path as user%2F1.
  env.signIn("user/1");
  // Four replies: success then 403 for the two profile posts, and success true then false for the
  // two password posts.
  env.routeSequence(
      "POST", "/users/user%2F1.json",
      {ApiEnv::Json(200, R"({"success": true, "data": {"id": "user/1"}})"),
       ApiEnv::Json(403, R"({"success": false})"), ApiEnv::Json(200, R"({"success": true})"),
       ApiEnv::Json(200, R"({"success": false})")});
  auto recorder = std::make_shared<AccountRecorder>();
  platform::LogCapture log;
  for (int i = 0; i < 2; ++i) {
    auto account = std::make_shared<NETAccount>();
    account->delegate = recorder;
    // No password is generated for an edit, so the done result below has none.
    account->postAccount(std::nullopt, "hi", std::nullopt, "user/1", "f.jpg", "t.jpg", 0);
    env.loop.runFor(1);
  }
  ASSERT_EQ(recorder->done.size(), 1u);
  EXPECT_FALSE(recorder->done[0]->password);
  EXPECT_EQ(recorder->failed, 1);
  EXPECT_TRUE(log.contains("POSTED ="));
  json body = BodyJson(env.requestsTo("/users/user%2F1.json")[0]);
  // The edit body has neither an id nor a password, and tag 0 is sent as an empty list.
  EXPECT_EQ(body, (json{{"name", ""},
                        {"tag", json::array()},
                        {"description", "hi"},
                        {"favorites_area", ""},
                        {"image", "f.jpg"},
                        {"thumb", "t.jpg"}}));

  // The static restorePassword returns whether the reply's success is true.
  EXPECT_TRUE(NETAccount::restorePassword("new-pw", "user/1"));
  EXPECT_FALSE(NETAccount::restorePassword("new-pw", "user/1"));
  // Index 2 is the first restorePassword request, which follows the two profile posts; its body
  // holds only the new password.
  EXPECT_EQ(BodyJson(env.requestsTo("/users/user%2F1.json")[2]), (json{{"password", "new-pw"}}));
}

TEST(NETUserGet, SynchronousRead) {
  ApiEnv env;
  // Three replies: a full user, a success without data, and success false with data; only the
  // first yields a user.
  env.routeSequence("GET", "/users/u7.json",
                    {ApiEnv::Json(200, R"({"success": true, "data": {"id": "u7", "name": "Bo",
                                  "post_count": 4, "is_followed": true}})"),
                     ApiEnv::Json(200, R"({"success": true})"),
                     ApiEnv::Json(200, R"({"success": false, "data": {"id": "u7"}})")});
  auto user = NETUserGet::getUserSync("u7");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "Bo");
  EXPECT_EQ(user->post_count, 4);
  // is_followed in the reply becomes isFollow.
  EXPECT_TRUE(user->isFollow);
  EXPECT_FALSE(NETUserGet::getUserSync("u7"));
  EXPECT_FALSE(NETUserGet::getUserSync("u7"));
}

// The deletion question: one at a time; YES deletes, withdraws and starts over at the tutorial;
// a deletion that fails, or no account id at all, changes nothing and says so.
class DeleteAccount : public ::testing::Test {
 protected:
  // Signs in, installs an AppDelegate whose window has a plain root controller, and registers the
  // tutorial scene so that the test can see whether deletion built it and made it the root.
  void SetUp() override {
    env.signIn("user-1", "pw-1", "token-1");
    app = std::make_shared<AppDelegate>();
    app->window = std::make_shared<platform::Window>();
    app->window->setRootViewController(std::make_shared<platform::ViewController>());
    platform::Application::shared()->setDelegate(app);
    platform::Storyboard::named("Main_iPhone")->registerScene("SceneTutorial", [this] {
      tutorial = std::make_shared<platform::ViewController>();
      return tutorial;
    });
  }
  // Calls doAlert twice to show that a second call does not stack a second question: exactly one
  // alert is visible, asking Delete_check, before the given button is pressed.
  void ask(const std::string& answer) {
    DeleteAccountAlertView::Instance()->doAlert();
    DeleteAccountAlertView::Instance()->doAlert();
    ASSERT_EQ(env.visibleAlerts(), 1u);
    EXPECT_EQ(env.shown.back().message, platform::LocalizedString("Delete_check"));
    ASSERT_TRUE(env.press(answer));
  }
  ApiEnv env;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<platform::ViewController> tutorial;
};

TEST_F(DeleteAccount, YesDeletesAndWithdraws) {
  env.route("DELETE", "/users/user-1.json", ApiEnv::Json(200, R"({"success": true})"));
  ask("YES");
  auto sent = env.requestsTo("/users/user-1.json");
  ASSERT_EQ(sent.size(), 1u);
  // The DELETE carries cache policy value 4.
  EXPECT_EQ(sent[0].cachePolicy, 4);
  // A successful deletion clears the stored id and session token, makes the tutorial the root and
  // leaves no question on screen.
  EXPECT_FALSE(env.mine()->userData->user_id);
  EXPECT_EQ(env.mine()->sessionToken, "");
  ASSERT_TRUE(tutorial);
  EXPECT_EQ(app->window->rootViewController(), tutorial);
  EXPECT_FALSE(DeleteAccountAlertView::Instance()->isRendered);
}

TEST_F(DeleteAccount, FailuresKeepTheAccount) {
  struct Case {
    const char* name;
    std::optional<platform::FakeReply> reply;  // nullopt: no own account id
    std::size_t alerts;                        // shown after the question
  };
  // The no-reply case shows two alerts after the question and the others one; in every case the
  // last is an Error with Failed_user_delete.
  const Case cases[] = {
      {"refused", ApiEnv::Json(200, R"({"success": false})"), 1},
      {"no reply", ApiEnv::NoReply(), 2},
      {"no account id", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    env.shown.clear();
    // Each case signs in again and records the request count, because an earlier case may have
    // changed the account.
    env.signIn("user-1", "pw-1", "token-1");
    const std::size_t before = env.requests().size();
    if (c.reply) {
      env.route("DELETE", "/users/user-1.json", *c.reply);
    } else {
      // Without an id nothing is sent, which the request count below checks.
      env.mine()->userData->user_id.reset();
    }
    ask("YES");
    EXPECT_EQ(env.requests().size(), before + (c.reply ? 1 : 0)) << c.name;
    ASSERT_EQ(env.shown.size(), 1 + c.alerts) << c.name;
    EXPECT_EQ(env.shown.back().title, "Error") << c.name;
    EXPECT_EQ(env.shown.back().message, platform::LocalizedString("Failed_user_delete")) << c.name;
    EXPECT_EQ(env.mine()->password, "pw-1") << c.name;
    EXPECT_FALSE(tutorial) << c.name;
    // Clears the alert registry so that the next ask sees only its own question.
    platform::AlertView::resetRegistry();
  }
  // NO sends nothing.
  const std::size_t before = env.requests().size();
  ask("NO");
  EXPECT_EQ(env.requests().size(), before);
}

}  // namespace
