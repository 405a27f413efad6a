// Linking the account to an SNS login and getting it back through it, against a scripted mobile
// backend and a scripted service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Platform/foundation/localized_strings.h"
#include "Services/NETPullAccount.h"
#include "Services/NETRegister.h"
#include "support/api_env.h"

namespace {

using nlohmann::json;
using platform::BackendError;
using platform::LoginOutcome;
using platform::LoginProvider;
using testing_support::ApiEnv;

// json::parse throws on a body that is not JSON, which fails the test at that point.
json BodyJson(const platform::URLRequest& request) { return json::parse(ApiEnv::BodyOf(request)); }

// Expected alert texts are looked up through the same LocalizedString call, so they follow
// whatever language the tests run in.
std::string L(const char* key) { return platform::LocalizedString(key); }

// Every test starts signed in as user-1 with password pw-1 and token token-1. backendAnswers
// scripts what the mobile backend's login returns for one provider.
class Linking : public ::testing::Test {
 protected:
  void SetUp() override { env.signIn("user-1", "pw-1", "token-1"); }
  void backendAnswers(LoginProvider provider, LoginOutcome outcome) {
    platform::MobileBackend::Instance()->setLoginOutcome(provider, std::move(outcome));
  }
  ApiEnv env;
};

TEST_F(Linking, LinksTwitterAndFacebook) {
  env.route("POST", "/users/user-1.json", ApiEnv::Json(200, R"({"success": true})"));
  backendAnswers(LoginProvider::Twitter, LoginOutcome::user("obj-t", false));
  backendAnswers(LoginProvider::Facebook, LoginOutcome::user("obj-f", true));

  // After the Twitter link loginSNS reads 1, and after the Facebook link it reads 2.
  EXPECT_TRUE(NETRegister::registerTwitter());
  EXPECT_EQ(env.mine()->loginSNS, 1);
  EXPECT_TRUE(NETRegister::registerFacebook());
  EXPECT_EQ(env.mine()->loginSNS, 2);

  auto sent = env.requestsTo("/users/user-1.json");
  ASSERT_EQ(sent.size(), 2u);
  // Each link request sends the own id together with the backend user's object id. Afterwards the
  // backend user holds the account password pw-1 as regist_code.
  EXPECT_EQ(BodyJson(sent[0]), (json{{"id", "user-1"}, {"object_id", "obj-t"}}));
  EXPECT_EQ(BodyJson(sent[1]), (json{{"id", "user-1"}, {"object_id", "obj-f"}}));
  auto backend = platform::MobileBackend::Instance();
  EXPECT_EQ(backend->storedUserFields("obj-t")->at("regist_code"), "pw-1");
  EXPECT_EQ(backend->storedUserFields("obj-f")->at("regist_code"), "pw-1");

  ASSERT_EQ(env.shown.size(), 2u);
  EXPECT_EQ(env.shown[0].title, L("RegisterDone"));
  // The Facebook message is formatted with "FaceBook", spelled as it stands.
  EXPECT_EQ(env.shown[0].message, platform::Fmt(L("RegisterDoneMessage"), "Twitter", "Twitter"));
  EXPECT_EQ(env.shown[1].message, platform::Fmt(L("RegisterDoneMessage"), "FaceBook", "FaceBook"));
}

TEST_F(Linking, FailuresTable) {
  struct Case {
    const char* name;
    // When the reply is nullopt, a backend save error is set and no route is registered, so no
    // request may go out.
    std::optional<platform::FakeReply> reply;  // nullopt: the backend user's save fails
    std::vector<std::pair<std::string, std::string>> alerts;
  };
  const Case cases[] = {
      {"already linked",
       ApiEnv::Json(412, R"({"success": false})"),
       {{L("RegisterFailed"), L("RegisterAlready")}}},
      {"server error",
       ApiEnv::Json(500, R"({"success": false})"),
       {{L("RegisterFailed"), L("RegisterFailedMessage")}}},
      {"refused with 200",
       ApiEnv::Json(200, R"({"error": "x"})"),
       {{L("RegisterFailed"), L("RegisterFailedMessage")}}},
      {"no reply", ApiEnv::NoReply(), {{"Error", ""}}},
      {"backend save fails", std::nullopt, {}},
  };
  backendAnswers(LoginProvider::Twitter, LoginOutcome::user("obj-t", false));
  for (const Case& c : cases) {
    env.shown.clear();
    const std::size_t before = env.requests().size();
    // Cases that have a reply clear the save error, so an earlier case's error does not carry
    // over.
    platform::MobileBackend::Instance()->setUserSaveError(
        c.reply ? std::nullopt : std::optional<BackendError>(BackendError::text(2, "save")));
    if (c.reply) env.route("POST", "/users/user-1.json", *c.reply);

    EXPECT_FALSE(NETRegister::registerTwitter()) << c.name;
    // Exactly one request goes out per case that has a reply, and none otherwise.
    EXPECT_EQ(env.requests().size(), before + (c.reply ? 1 : 0)) << c.name;
    ASSERT_EQ(env.shown.size(), c.alerts.size()) << c.name;
    for (std::size_t i = 0; i < c.alerts.size(); ++i) {
      EXPECT_EQ(env.shown[i].title, c.alerts[i].first) << c.name;
      // An empty expected message means only the title is checked, as for "no reply", whose
      // message is not fixed here.
      if (!c.alerts[i].second.empty()) {
        EXPECT_EQ(env.shown[i].message, c.alerts[i].second) << c.name;
      }
    }
    // In every failure case the own record keeps user-1 as its id.
    EXPECT_EQ(env.mine()->userData->user_id, "user-1") << c.name;
  }
}

TEST_F(Linking, CancelledLoginSendsNothing) {
  backendAnswers(LoginProvider::Facebook,
                 LoginOutcome::failure(BackendError::text(3, "cancelled by the user")));
  // A login failure shows its error text as the message under the LoginError title, and nothing is
  // sent.
  EXPECT_FALSE(NETRegister::registerFacebook());
  EXPECT_TRUE(env.requests().empty());
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, L("LoginError"));
  EXPECT_EQ(env.shown[0].message, "cancelled by the user");

  // Without a current backend user there is nothing to register.
  EXPECT_FALSE(NETRegister::registerMBAASSync());
  EXPECT_TRUE(env.requests().empty());
}

// Recovery on an installation that holds another (or no) account.
class Recovery : public ::testing::Test {
 protected:
  // The test signs in as the old account and keeps its latest login time. It then advances the
  // clock by 100, so a later login is strictly newer, and scripts the Twitter login to answer
  // obj-7.
  void SetUp() override {
    env.signIn("old-id", "old-pw", "old-token");
    loggedIn = *env.mine()->latestLogin;
    env.loop.clock->advance(100);
    platform::MobileBackend::Instance()->setLoginOutcome(LoginProvider::Twitter,
                                                         LoginOutcome::user("obj-7", false));
  }
  void routeLogin(platform::FakeReply reply) { env.route("POST", "/users/login.json", reply); }
  // An unchanged record still holds every old sign-in value, with loginSNS at 0.
  void expectUnchanged(const std::shared_ptr<MineUserData>& m) {
    EXPECT_EQ(m->userData->user_id, "old-id");
    EXPECT_EQ(m->password, "old-pw");
    EXPECT_EQ(m->sessionToken, "old-token");
    EXPECT_EQ(m->latestLogin, loggedIn);
    EXPECT_EQ(m->loginSNS, 0);
  }
  ApiEnv env;
  double loggedIn = 0;
};

// kRegained is the login reply carrying the recovered id and its session token; kProfile is the
// profile fetched for that id.
const char kRegained[] = R"({"success": true, "data": {"id": "acc-7", "session_token": "tok-7"}})";
const char kProfile[] = R"({"success": true, "data": {"id": "acc-7", "name": "Regained"}})";

TEST_F(Recovery, RegainsTheAccount) {
  routeLogin(ApiEnv::Json(200, kRegained));
  env.route("POST", "/users/acc-7.json", ApiEnv::Json(200, R"({"success": true})"));
  env.route("GET", "/users/acc-7.json", ApiEnv::Json(200, kProfile));

  // The expected order is: login by object id, then a password change on acc-7, then a profile
  // read. That is why two requests go to the acc-7 path.
  EXPECT_TRUE(NETPullAccount::pullAccountFromTwitter());

  auto login = env.requestsTo("/users/login.json");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(BodyJson(login[0]), (json{{"object_id", "obj-7"}}));
  auto change = env.requestsTo("/users/acc-7.json");
  ASSERT_EQ(change.size(), 2u);
  // The password change is made with the regained session.
  EXPECT_EQ(change[0].valueForHTTPHeaderField("X-NCMB-Apps-Session-Token"), "tok-7");
  // The record must keep exactly the 44-character password that was sent in the change request.
  const std::string password = BodyJson(change[0])["password"];
  EXPECT_EQ(password.size(), 44u);

  auto saved = env.saved();
  EXPECT_EQ(saved->userData->user_id, "acc-7");
  EXPECT_EQ(saved->sessionToken, "tok-7");
  EXPECT_EQ(saved->password, password);
  EXPECT_EQ(saved->userData->name, "Regained");
  EXPECT_EQ(saved->loginSNS, 1);
  // The new latest-login time is greater because SetUp advanced the clock after the old sign-in.
  EXPECT_GT(*saved->latestLogin, loggedIn);
  EXPECT_TRUE(env.shown.empty());
}

TEST_F(Recovery, FailuresLeaveTheRecord) {
  struct Case {
    const char* name;
    platform::FakeReply login;
    std::vector<std::pair<std::string, std::string>> alerts;
  };
  const Case cases[] = {
      {"never linked",
       ApiEnv::Json(404, R"({"success": false})"),
       {{"Error", L("RegisterFailedMessageNotRegisted")}}},
      {"not JSON", ApiEnv::Json(200, "oops"), {{"Error", L("RegisterFailedMessageNotRegisted")}}},
      {"no reply", ApiEnv::NoReply(), {{"Error", ""}, {"Error", L("RegisterFailedMessage")}}},
  };
  for (const Case& c : cases) {
    env.shown.clear();
    routeLogin(c.login);
    // A failed login never reaches the acc-7 path and leaves the saved record as it was. With no
    // reply, two alerts are shown, and the first one's message is not checked.
    EXPECT_FALSE(NETPullAccount::pullAccountFromTwitter()) << c.name;
    ASSERT_EQ(env.shown.size(), c.alerts.size()) << c.name;
    for (std::size_t i = 0; i < c.alerts.size(); ++i) {
      EXPECT_EQ(env.shown[i].title, c.alerts[i].first) << c.name;
      if (!c.alerts[i].second.empty()) {
        EXPECT_EQ(env.shown[i].message, c.alerts[i].second) << c.name;
      }
    }
    EXPECT_TRUE(env.requestsTo("/users/acc-7.json").empty()) << c.name;
    expectUnchanged(env.saved());
  }
}

// When the new password cannot be set, the regained id and token are worthless with the old
// password: the record goes back to what it was.
TEST_F(Recovery, PasswordChangeFailureRollsBack) {
  // When the password change gets a 500, no alert is shown. Both the in-memory record and the
  // saved record return to the old account.
  routeLogin(ApiEnv::Json(200, kRegained));
  env.route("POST", "/users/acc-7.json", ApiEnv::Json(500, R"({"success": false})"));
  EXPECT_FALSE(NETPullAccount::pullAccountFromTwitter());
  EXPECT_TRUE(env.shown.empty());
  expectUnchanged(env.mine());
  expectUnchanged(env.saved());
}

// If the profile read fails after the password change succeeded, the call returns false. The saved
// record still holds acc-7, tok-7 and the 44-character password.
TEST_F(Recovery, ProfileFetchFailureKeepsTheUsableAccount) {
  routeLogin(ApiEnv::Json(200, kRegained));
  env.route("POST", "/users/acc-7.json", ApiEnv::Json(200, R"({"success": true})"));
  env.route("GET", "/users/acc-7.json", ApiEnv::Json(200, R"({"success": false})"));
  EXPECT_FALSE(NETPullAccount::pullAccountFromTwitter());
  auto saved = env.saved();
  EXPECT_EQ(saved->userData->user_id, "acc-7");
  EXPECT_EQ(saved->sessionToken, "tok-7");
  EXPECT_EQ(saved->password->size(), 44u);
}

TEST_F(Recovery, NoLoginNoRequest) {
  EXPECT_FALSE(NETPullAccount::pullAccountFromMBAAS(0));
  platform::MobileBackend::Instance()->setLoginOutcome(
      LoginProvider::Facebook, LoginOutcome::failure(BackendError::text(3, "denied")));
  EXPECT_FALSE(NETPullAccount::pullAccountFromFaceBook());
  EXPECT_TRUE(env.requests().empty());
  // Only one alert is shown after both calls, so pullAccountFromMBAAS(0) showed none; that single
  // alert comes from the denied Facebook login.
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, L("LoginError"));
  expectUnchanged(env.saved());
}

}  // namespace
