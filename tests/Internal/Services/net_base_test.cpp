/*
 * Exercises the NETBase request layer through ApiEnv, a loop-driven fake API that answers routed
 * requests with canned replies and records the alerts shown. Requests start through NETUserGet
 * with a UserGetRecorder that logs each delegate callback, then the loop runs so that the replies
 * arrive. The tests check how URLs, bodies and signatures are built, how statuses map to callbacks
 * and alerts, and how a 401 chooses between a relogin question and a clock message by the reply's
 * Date. They also check how transport failures are worded, and how the synchronous helpers judge a
 * reply by its body. ReloginAlertView is a singleton whose isRendered flag is checked between
 * steps.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/base/date.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/view_controller.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/NETUserGet.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserData.h"
#include "support/api_env.h"
#include "support/golden.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

// Records each callback as a string so a test compares the whole sequence; a success is "done:"
// plus the name, or "done:" alone when the name is absent.
struct UserGetRecorder : NETUserGetDelegate {
  std::vector<std::string> calls;
  void doneGetUser(const std::shared_ptr<UserData>& user) override {
    calls.push_back("done:" + user->name.value_or(""));
  }
  void failedGetUser() override { calls.push_back("failed"); }
  void failedGetUserConnection() override { calls.push_back("connection"); }
};

// Only the recorder is returned and the request object is not kept here, so the fetch has to keep
// itself alive until its reply, as FinishedRequestIsReleased checks.
std::shared_ptr<UserGetRecorder> StartGet(const std::string& id, bool disableAlert = false) {
  auto recorder = std::make_shared<UserGetRecorder>();
  auto request = std::make_shared<NETUserGet>();
  request->delegate = recorder;
  request->disableAlert = disableAlert;
  request->getUser(id);
  return recorder;
}

// Counts the alerts with this title among those recorded so far, whether answered or not.
int CountTitled(const ApiEnv& env, const std::string& title) {
  int n = 0;
  for (const auto& a : env.shown) n += a.title == title;
  return n;
}

TEST(NETBase, RequestRecipe) {
  ApiEnv env;
  json body = {{"name", "x"}};
  // The id is one path segment, so "a/b?c=d&e" becomes "a%2Fb%3Fc%3Dd%26e" before ".json" is
  // appended.
  SignatureRequest post =
      NETBase::MakeRequest("POST", NETBase::Path("users", "a/b?c=d&e"), std::nullopt, &body);
  EXPECT_EQ(post.url, std::string(ApiEnv::kBaseURL) + "/users/a%2Fb%3Fc%3Dd%26e.json");
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.timeoutInterval, 30.0);
  EXPECT_EQ(post.cachePolicy, 0);
  EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/json");
  // The JSON body is pretty-printed with a two-space indent.
  EXPECT_EQ(ApiEnv::BodyOf(post), "{\n  \"name\": \"x\"\n}");

  // Query values are encoded the same way, "a&b=c d" becoming "a%26b%3Dc%20d", and the pairs keep
  // their given order.
  SignatureRequest get = NETBase::MakeRequest("GET", NETBase::Path("follows/from", "9"),
                                              NETBase::Query({{"page", "1"}, {"q", "a&b=c d"}}),
                                              nullptr, NETBase::kReloadIgnoringCachePolicy);
  EXPECT_EQ(get.url, std::string(ApiEnv::kBaseURL) + "/follows/from/9.json?page=1&q=a%26b%3Dc%20d");
  // A GET carries no body and therefore no Content-Type header.
  EXPECT_TRUE(get.body.empty());
  EXPECT_FALSE(get.valueForHTTPHeaderField("Content-Type"));
  EXPECT_EQ(get.cachePolicy, 4);

  // The signature covers the path as sent (the clock stands still, so re-signing for the same
  // path gives the same value).
  SignatureRequest resigned = post;
  resigned.makeSignature("/users/a%2Fb%3Fc%3Dd%26e.json");
  EXPECT_EQ(resigned.valueForHTTPHeaderField("X-NCMB-Signature"),
            post.valueForHTTPHeaderField("X-NCMB-Signature"));
}

// Three requests that all get 401 bring up one question; YES clears the last login in memory
// only and shows the automatic-login screen; a later 401 asks again.
TEST(NETBase, ExpiredLoginAsksOnce) {
  ApiEnv env;
  // signIn gives the user a latestLogin, whose saved value is compared at the end.
  env.signIn();
  const double loggedIn = *env.mine()->latestLogin;
  auto app = std::make_shared<AppDelegate>();
  app->window = std::make_shared<platform::Window>();
  app->window->setRootViewController(std::make_shared<platform::ViewController>());
  // A delegate with a window and a root controller gives YES somewhere to present the login
  // screen.
  platform::Application::shared()->setDelegate(app);

  env.route("GET", "/users/u.json", ApiEnv::Json(401, R"({"success": false})"));
  std::vector<std::shared_ptr<UserGetRecorder>> recorders;
  // All three fetches are in flight before the loop runs, so their 401s arrive while the first
  // question is still open.
  for (int i = 0; i < 3; ++i) recorders.push_back(StartGet("u"));
  env.loop.runFor(1);
  for (auto& r : recorders) EXPECT_EQ(r->calls, std::vector<std::string>{"failed"});
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, platform::LocalizedString("LoginErrorTitle"));
  EXPECT_EQ(env.shown[0].message, platform::LocalizedString("Relogin"));
  EXPECT_EQ(env.shown[0].buttons, (std::vector<std::string>{"NO", "YES"}));

  ASSERT_TRUE(env.press("YES"));
  EXPECT_EQ(env.mine()->latestLogin, 0.0);
  EXPECT_TRUE(app->window->rootViewController()->presentedViewController());

  // The first question has been answered, so a new 401 brings a second question instead of being
  // absorbed.
  StartGet("u");
  env.loop.runFor(1);
  EXPECT_EQ(CountTitled(env, platform::LocalizedString("LoginErrorTitle")), 2);
  ASSERT_TRUE(env.press("NO"));
  // After NO, the shared alert is no longer marked as rendered.
  EXPECT_FALSE(ReloginAlertView::Instance()->isRendered);

  // The cleared time was never written.
  EXPECT_EQ(env.saved()->latestLogin, loggedIn);
}

// A 401 whose reply is dated far from the device's clock was a signature made at the wrong time:
// the person is told to set the clock (once, however many requests fail) instead of being asked to
// log in again, which would be refused the same way. Within the service's window a 401 is still
// an expired login.
TEST(NETBase, AClockFarFromTheServicesIsToldInsteadOfAnExpiredLogin) {
  struct Case {
    double serviceAhead;  // seconds the reply's Date is ahead of the device's clock
    bool clock;           // the clock message rather than the expired-login question
  };
  // The window lies between 14 and 16 minutes: 60 s and -14 min count as an expired login, while
  // 16 min, an hour either way and a year behind count as a clock mismatch.
  const Case cases[] = {{3600, true},    {-3600, true}, {-366 * 86400.0, true},
                        {16 * 60, true}, {60, false},   {-14 * 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serviceAhead);
    ApiEnv env;
    env.signIn();
    auto refused = ApiEnv::Json(401, R"({"success": false})");
    // The reply's Date is the device's now plus serviceAhead, e.g. 3600 dates it an hour ahead.
    refused.headers.set("Date", platform::HTTPDateString(platform::Now() + c.serviceAhead));
    env.route("GET", "/users/u.json", refused);
    std::vector<std::shared_ptr<UserGetRecorder>> recorders;
    for (int i = 0; i < 3; ++i) recorders.push_back(StartGet("u"));
    env.loop.runFor(1);
    // The delegate sees a plain failure either way; only the alert differs.
    for (auto& r : recorders) EXPECT_EQ(r->calls, std::vector<std::string>{"failed"});
    ASSERT_EQ(env.shown.size(), 1u);
    if (c.clock) {
      EXPECT_EQ(env.shown[0].title, platform::LocalizedString("ClockDiffersTitle"));
      EXPECT_EQ(env.shown[0].message, platform::LocalizedString("ClockDiffers"));
      EXPECT_EQ(env.shown[0].buttons, std::vector<std::string>{"OK"});
      // A clock mismatch must not also raise the relogin question.
      EXPECT_FALSE(ReloginAlertView::Instance()->isRendered);
      // Once answered, the next such failure says it again.
      ASSERT_TRUE(env.press("OK"));
      StartGet("u");
      env.loop.runFor(1);
      EXPECT_EQ(CountTitled(env, platform::LocalizedString("ClockDiffersTitle")), 2);
    } else {
      EXPECT_EQ(env.shown[0].title, platform::LocalizedString("LoginErrorTitle"));
    }
  }
}

TEST(NETBase, StatusAlerts) {
  ApiEnv env;
  // Each id gets its own reply: a 404, a 401, no reply at all, a 200 with data, and a 200 whose
  // body lacks data.
  env.route("GET", "/users/missing.json", ApiEnv::Json(404, R"({"success": false})"));
  env.route("GET", "/users/expired.json", ApiEnv::Json(401, R"({"success": false})"));
  env.route("GET", "/users/down.json", ApiEnv::NoReply());
  env.route("GET", "/users/ok.json",
            ApiEnv::Json(200, R"({"success": true, "data": {"id": "ok", "name": "Ann"}})"));
  env.route("GET", "/users/nodata.json", ApiEnv::Json(200, R"({"success": true})"));

  auto missing = StartGet("missing");
  env.loop.runFor(1);
  EXPECT_EQ(missing->calls, std::vector<std::string>{"failed"});
  ASSERT_EQ(env.shown.size(), 1u);
  // A 404 gives a lowercase "error" title with the InvalidRequest message, unlike the "Error"
  // title of transport failures.
  EXPECT_EQ(env.shown[0].title, "error");
  EXPECT_EQ(env.shown[0].message, platform::LocalizedString("InvalidRequest"));

  // With alerts disabled a 401 shows nothing, but a transport failure still shows "Error".
  env.shown.clear();
  auto expired = StartGet("expired", true);
  auto down = StartGet("down", true);
  env.loop.runFor(1);
  EXPECT_EQ(expired->calls, std::vector<std::string>{"failed"});
  // A missing reply goes to failedGetUserConnection rather than failedGetUser.
  EXPECT_EQ(down->calls, std::vector<std::string>{"connection"});
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].title, "Error");
  EXPECT_FALSE(env.shown[0].message.empty());
  EXPECT_FALSE(ReloginAlertView::Instance()->isRendered);

  env.shown.clear();
  auto ok = StartGet("ok");
  auto nodata = StartGet("nodata");
  env.loop.runFor(1);
  EXPECT_EQ(ok->calls, std::vector<std::string>{"done:Ann"});
  // A 200 saying success but carrying no data is a failure, yet it shows no alert.
  EXPECT_EQ(nodata->calls, std::vector<std::string>{"failed"});
  EXPECT_TRUE(env.shown.empty());
}

// The "Error" alert of a failed connection carries the platform's description in the device's
// language, as the phone's system gives it: English on an English device, Japanese on a Japanese
// one, for asynchronous and synchronous requests alike.
TEST(NETBase, TransportFailuresAreDescribedInTheDevicesLanguage) {
  struct Case {
    const char* language;
    std::vector<std::string> shown;
  } cases[] = {
      {"en",
       {"Error/Could not connect to the server.", "Error/The request timed out.",
        "Error/Could not connect to the server."}},
      {"ja",
       {"Error/サーバに接続できませんでした。", "Error/要求がタイムアウトになりました。",
        "Error/サーバに接続できませんでした。"}},
  };
  for (const Case& c : cases) {
    ApiEnv env;
    platform::DeviceOptions device;
    // The tested language comes first, with English after it as a fallback.
    device.preferredLanguages = {c.language, "en"};
    platform::DeviceOptions::setCurrent(device);
    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(std::make_shared<platform::ViewController>());
    window->makeKeyAndVisible();
    env.route("GET", "/users/down.json", ApiEnv::NoReply());
    // A refused connection, a timeout and a synchronous POST with no reply produce, in that order,
    // the three expected messages.
    env.route("GET", "/users/slow.json", platform::FakeReply::Failure(platform::kURLErrorTimedOut));
    env.route("POST", "/things/7.json", ApiEnv::NoReply());

    StartGet("down");
    env.loop.runFor(1);
    // The screen rendered after the first failure is compared with a stored image for each
    // language.
    EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*window),
                                               std::string("connection_error_") + c.language));
    StartGet("slow");
    env.loop.runFor(1);
    platform::Error error;
    // The synchronous POST fills error with the same description its alert shows, so error is
    // checked against the last expected entry.
    EXPECT_FALSE(NETBase::PostConnectionSync("/things/7.json", json{{"a", 1}}, &error));

    std::vector<std::string> shown;
    for (const auto& a : env.shown) shown.push_back(a.title + "/" + a.message);
    EXPECT_EQ(shown, c.shown) << c.language;
    EXPECT_EQ("Error/" + error.localizedDescription, c.shown.back()) << c.language;
  }
}

// A reply longer than the API ever sends ends as a failure with its own message, and nothing of
// it is kept.
TEST(NETBase, AnOversizedReplyIsAFailure) {
  ApiEnv env;
  // The name alone is kMaxReplyBytes long, so the JSON around it pushes the reply past the limit.
  std::string huge = R"({"success": true, "data": {"id": "big", "name": ")" +
                     std::string(NETBase::kMaxReplyBytes, 'x') + R"("}})";
  env.route("GET", "/users/big.json", ApiEnv::Json(200, huge));
  auto big = StartGet("big");
  env.loop.runFor(1);
  // An oversized reply reaches the delegate as a connection failure, not as a rejected reply.
  EXPECT_EQ(big->calls, std::vector<std::string>{"connection"});
  ASSERT_EQ(env.shown.size(), 1u);
  EXPECT_EQ(env.shown[0].message, platform::LocalizedString("ReplyTooLarge"));
}

// A finished request lets go of itself and its delegate.
TEST(NETBase, FinishedRequestIsReleased) {
  ApiEnv env;
  env.route("GET", "/users/ok.json", ApiEnv::Json(200, R"({"success": true, "data": {}})"));
  env.route("GET", "/users/down.json", ApiEnv::NoReply());
  std::weak_ptr<NETUserGet> finished, failed;
  std::weak_ptr<UserGetRecorder> delegate;
  {
    auto recorder = std::make_shared<UserGetRecorder>();
    delegate = recorder;
    auto a = std::make_shared<NETUserGet>();
    a->delegate = recorder;
    a->getUser("ok");
    finished = a;
    auto b = std::make_shared<NETUserGet>();
    b->delegate = recorder;
    b->getUser("down");
    failed = b;
  }
  // Before its reply arrives, the request stays alive without any reference from the test.
  EXPECT_FALSE(finished.expired());
  env.loop.runFor(1);
  // After their replies, success and failure alike, both requests are gone, and nothing keeps the
  // recorder either.
  EXPECT_TRUE(finished.expired());
  EXPECT_TRUE(failed.expired());
  EXPECT_TRUE(delegate.expired());
}

// Takes a copy of the reply and stamps it with a Date, so that a table row can set how far the
// reply lies from the device's clock.
platform::FakeReply Dated(platform::FakeReply reply, double date) {
  reply.headers.set("Date", platform::HTTPDateString(date));
  return reply;
}

// The synchronous helpers: the body decides, the HTTP status is not examined, and only a missing
// reply brings a message (or a 401 dated far from the device's clock: the message about it).
TEST(NETBase, SyncHelperTable) {
  struct Case {
    const char* name;
    platform::FakeReply reply;
    bool result;
    bool alert;
    bool clock = false;
  };
  // Dates are built from this fixed value rather than platform::Now(), so each row's reply is
  // fully formed before its ApiEnv exists.
  const double deviceNow = 1.7e9;  // ApiEnv's clock
  // Status does not decide: a 500 saying success is a success, and a 401 saying false is a silent
  // failure unless dated an hour away, while a body that is not an object or lacks success fails
  // too.
  const Case cases[] = {
      {"401 an hour from the device's clock",
       Dated(ApiEnv::Json(401, R"({"success": false})"), deviceNow - 3600), false, false, true},
      {"401 a minute from the device's clock",
       Dated(ApiEnv::Json(401, R"({"success": false})"), deviceNow + 60), false, false},
      {"success an hour from the device's clock",
       Dated(ApiEnv::Json(200, R"({"success": true})"), deviceNow + 3600), true, false},
      {"success", ApiEnv::Json(200, R"({"success": true, "data": {"id": 1}})"), true, false},
      {"success with 500", ApiEnv::Json(500, R"({"success": true})"), true, false},
      {"401 saying false", ApiEnv::Json(401, R"({"success": false})"), false, false},
      {"success missing", ApiEnv::Json(200, R"({"data": {}})"), false, false},
      {"not JSON", ApiEnv::Json(200, "<html>busy</html>"), false, false},
      {"JSON array", ApiEnv::Json(200, R"([{"success": true}])"), false, false},
      {"no reply", ApiEnv::NoReply(), false, true},
  };
  for (const Case& c : cases) {
    // Every row runs through all three helpers, each time with a fresh ApiEnv.
    for (const std::string method : {"GET", "POST", "DELETE"}) {
      ApiEnv env;
      env.route(method, "/things/7.json", c.reply);
      platform::Error error;
      std::shared_ptr<json> result;
      if (method == "GET") {
        // GET takes no error out-parameter, so its error stays at code 0 and only its alert is
        // checked.
        result = NETBase::GetConnectionSync("/things/7.json");
      } else if (method == "POST") {
        result = NETBase::PostConnectionSync("/things/7.json", json{{"a", 1}}, &error);
      } else {
        result = NETBase::DeleteConnectionSync("/things/7.json", &error);
      }
      const std::string label = std::string(c.name) + " " + method;
      EXPECT_EQ(result != nullptr, c.result) << label;
      if (result) {
        EXPECT_TRUE((*result)["success"].get<bool>()) << label;
      }
      // Each call shows at most one alert: the transport error for a missing reply, or the clock
      // message for a far-dated 401.
      EXPECT_EQ(env.shown.size(), c.alert || c.clock ? 1u : 0u) << label;
      if (c.clock && !env.shown.empty()) {
        EXPECT_EQ(env.shown[0].title, platform::LocalizedString("ClockDiffersTitle")) << label;
      }
      if (c.alert) {
        EXPECT_EQ(env.shown[0].title, "Error") << label;
        if (method != "GET") {
          // POST and DELETE report a missing reply through error with the cannot-connect code.
          EXPECT_EQ(error.code, platform::kURLErrorCannotConnectToHost) << label;
        }
      } else {
        // Any reply that arrives leaves error at 0, whatever its body says.
        EXPECT_EQ(error.code, 0) << label;
      }
      // No synchronous failure, a 401 included, raises the relogin question.
      EXPECT_FALSE(ReloginAlertView::Instance()->isRendered) << label;
    }
  }
}

TEST(NETBase, RedactedText) {
  json reply = {
      {"success", true},
      {"data", {{"id", "u1"}, {"session_token", "secret-t"}, {"list", {{{"password", "p"}}}}}}};
  // session_token and password values are removed at any depth, including inside arrays, while
  // other values such as the id stay.
  const std::string text = NETBase::RedactedText(reply);
  EXPECT_EQ(text.find("secret-t"), std::string::npos);
  EXPECT_EQ(text.find("\"p\""), std::string::npos);
  EXPECT_NE(text.find("u1"), std::string::npos);
  const std::string raw = "not json";
  // Bytes that are not JSON come back as the raw text.
  EXPECT_EQ(NETBase::RedactedText(platform::Bytes(raw.begin(), raw.end())), raw);
}

}  // namespace
