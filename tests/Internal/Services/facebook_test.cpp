/*
 * Tests FaceBook sharing on the SharingTest fixture, which records access requests, sent HTTP
 * requests and shown alerts. The share helper posts one fixed message and link through the
 * FaceBook singleton and returns whether the post succeeded. The cases cover the first share's
 * access requests and feed POST, and a device with no usable account. They also cover failed
 * posts, an account later refused or removed, and an account without its user id. Case tables call
 * SetUp again for each case, so every case starts from a fresh fixture.
 */
#include "sharing_fixture.h"

using namespace sharing_test;
using platform::LocalizedString;

namespace {

class FaceBookTest : public SharingTest {
 protected:
  // The same message and link go out every time, so the request's parameters can be checked
  // exactly.
  bool share() {
    return FaceBook::Instance()->post("Listen: https://tavri.test/p/1", "https://tavri.test/p/1");
  }
};

TEST_F(FaceBookTest, FirstShareAsksAccessTwiceThenPostsToTheFeed) {
  EXPECT_TRUE(share());
  // The first share asks for email access first, then for publish_actions.
  EXPECT_EQ(accessRequests(),
            (std::vector<std::string>{"facebook email", "facebook publish_actions"}));
  auto calls = platform::ServiceLog::Instance()->calls("accounts");
  // The options of the first accounts call carry the app id and the only-me audience.
  auto options = nlohmann::json::parse(calls[0].args)["options"];
  EXPECT_EQ(options["facebookAppId"], "555000");
  EXPECT_EQ(options["facebookAudience"], platform::kFacebookAudienceOnlyMe);

  ASSERT_EQ(sent().size(), 1u);
  const auto r = sent()[0];
  EXPECT_EQ(r.method, "POST");
  // The post goes to user 100001's feed with fb-token as a Bearer header.
  EXPECT_EQ(r.url, "https://graph.test/100001/feed");
  EXPECT_EQ(r.valueForHTTPHeaderField("Authorization"), "Bearer fb-token");
  // The parameters are message, link and privacy, the last as JSON text asking for EVERYONE.
  EXPECT_EQ(params(r),
            (std::map<std::string, std::string>{{"message", "Listen: https://tavri.test/p/1"},
                                                {"link", "https://tavri.test/p/1"},
                                                {"privacy", R"({"value":"EVERYONE"})"}}));
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(FaceBook::Instance()->accountID, "F-1");

  // The singleton is made once: a second share asks only for publishing.
  EXPECT_TRUE(share());
  // Three requests in all: the first share's two plus one publishing request from the second
  // share.
  EXPECT_EQ(accessRequests().size(), 3u);
}

TEST_F(FaceBookTest, NoUsableAccountAlertsAndSendsNothing) {
  // Each case sets up how access fails and gives the one alert and the access requests that must
  // follow.
  struct Case {
    const char* name;
    std::function<void()> setUp;
    Shown alert;
    std::vector<std::string> requests;
  } cases[] = {
      {"no account on the device",
       [] { UseDevice(DeviceWith(3, false)); },
       shown("ACCOUNT NOT FOUND", LocalizedString("Go to Settings > Facebook")),
       {"facebook email"}},
      {"refused with an error",
       [] { answerAccess(false, "The user said no."); },
       shown("ACCOUNT NOT FOUND", "The user said no."),
       {"facebook email", "facebook publish_actions"}},
      {"refused without an error",
       [] { answerAccess(false); },
       shown("NO PERMISSIONS",
             platform::Fmt(LocalizedString("Go to Settings > Facebook > %@"), "TAVRI")),
       {"facebook email", "facebook publish_actions"}},
      {"granted, but the account went away meanwhile",
       [] {
         // The responder removes the account only while answering the publish request, so the
         // email step finds it and the post step does not.
         platform::AccountStore::setAccessResponder([](const std::string&, const auto& options) {
           if (options->facebookPermissions.at(0) == "publish_actions")
             UseDevice(DeviceWith(3, false));
           return platform::AccountAccessAnswer{true, std::nullopt};
         });
       },
       shown("ACCOUNT NOT FOUND", LocalizedString("Go to Settings > Facebook")),
       {"facebook email", "facebook publish_actions"}},
  };
  // SetUp runs again per case so the alerts, requests and device of the previous case do not carry
  // over.
  for (Case& c : cases) {
    SetUp();
    c.setUp();
    EXPECT_FALSE(share()) << c.name;
    EXPECT_EQ(alerts(), std::vector<Shown>{c.alert}) << c.name;
    EXPECT_EQ(accessRequests(), c.requests) << c.name;
    EXPECT_TRUE(sent().empty()) << c.name;
    // accountID stays unset in every case where no account was usable.
    EXPECT_FALSE(FaceBook::Instance()->accountID) << c.name;
  }
}

TEST_F(FaceBookTest, FailedPostsAlertWithTheReason) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string message;
  } cases[] = {
      {"Graph refuses",
       [this] { reply(400, R"({"error":{"message":"Duplicate status message","code":506}})"); },
       "Duplicate status message"},
      {"Graph answers an error page", [this] { reply(500, "<html>"); }, "CODE=500"},
      {"no connection", [this] { replyFailure(platform::kURLErrorNotConnectedToInternet); },
       platform::MakeURLError(platform::kURLErrorNotConnectedToInternet).localizedDescription},
  };
  // The alert is titled FaceBookError; its message is Graph's error message, CODE=500 for a
  // non-JSON error page, or the URL error's localized description.
  for (Case& c : cases) {
    SetUp();
    c.setUp();
    EXPECT_FALSE(share()) << c.name;
    EXPECT_EQ(alerts(), std::vector<Shown>{shown("FaceBookError", c.message)}) << c.name;
  }
}

// Once found, the account serves every later share; but when the user has since withdrawn the
// access, or the account has left the device, the platform refuses the post and nothing is sent.
TEST_F(FaceBookTest, RefusedOrRemovedAccountSendsNothing) {
  for (bool removed : {false, true}) {
    SetUp();
    // The first share succeeds and sends one request, fixing the account that later shares use.
    ASSERT_TRUE(share());
    if (removed) {
      UseDevice(DeviceWith(3, false));
    } else {
      answerAccess(false);
    }
    EXPECT_FALSE(share()) << removed;
    // Only the first share's request was ever sent.
    EXPECT_EQ(sent().size(), 1u) << removed;
    // A device without the account says so first, then the post is refused.
    auto shownAlerts = alerts();
    ASSERT_EQ(shownAlerts.size(), removed ? 2u : 1u) << removed;
    if (removed) {
      EXPECT_EQ(shownAlerts[0],
                shown("ACCOUNT NOT FOUND", LocalizedString("Go to Settings > Facebook")));
    }
    EXPECT_EQ(shownAlerts.back().title, LocalizedString("FaceBookError")) << removed;
    // The account id found first is kept even after the refusal.
    EXPECT_EQ(FaceBook::Instance()->accountID, "F-1") << removed;
  }
}

// An account that carries no Facebook user id cannot be posted for: the reason is told in the
// device's language and nothing is sent.
TEST_F(FaceBookTest, AnAccountWithoutItsUserIdIsToldInTheDevicesLanguage) {
  // The device document is kDevice with Japanese preferred and the first Facebook account's
  // properties erased.
  auto doc = nlohmann::json::parse(kDevice);
  doc["preferred_languages"] = {"ja"};
  doc["accounts"]["facebook"][0].erase("properties");
  UseDevice(doc.dump());
  EXPECT_FALSE(share());
  EXPECT_TRUE(sent().empty());
  const std::vector<Shown> expected = {
      {"Facebookエラー", "FacebookアカウントにユーザーIDがありません。"}};
  // Both the title and the message of the alert come out in Japanese.
  EXPECT_EQ(alerts(), expected);
}

}  // namespace
