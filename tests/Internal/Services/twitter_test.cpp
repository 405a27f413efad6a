/*
 * Tests the Twitter sharing path through the TwitterAPI and TwitterController singletons, on the
 * fake device and transport of the SharingTest fixture. It covers account access and choice, tweet
 * text and position, the friends list, direct messages, and the alert each failure shows. Each
 * case calls SetUp() again to start from a fresh device, whose first account T-1 carries token
 * tok-1. It then adjusts the setup with UseDevice, answerAccess or reply before calling the API.
 * The calls block until the transport answers, and one test checks that such a wait keeps the main
 * run loop turning.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "Platform/base/clock.h"
#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"
#include "sharing_fixture.h"

using namespace sharing_test;
using platform::LocalizedString;

namespace {

using TwitterTest = SharingTest;

// The alert expected whenever no Twitter account is found on the device, whichever call found out.
const Shown kAddAccount = {LocalizedString("ACCOUNT NOT FOUND"),
                           LocalizedString("Go to Settings > Twitter > Add Account")};

// Four ways to end up with no usable account are each tried through three entry points. Every pair
// must show exactly one alert, ask for access the stated number of times, and leave no main
// account set.
TEST_F(TwitterTest, NoUsableAccountAlerts) {
  const Shown noPermission = {
      LocalizedString("NO PERMISSIONS"),
      platform::Fmt(LocalizedString("Go to Settings > Twitter > %@"), "TAVRI")};
  struct Case {
    const char* name;
    std::function<void()> setUp;
    Shown alert;
    // 0 for an empty device and 1 in every other case.
    std::size_t accessRequests;
  } cases[] = {
      {"no account on the device", [] { UseDevice(DeviceWith(0, true)); }, kAddAccount, 0},
      {"refused", [] { answerAccess(false); }, noPermission, 1},
      {"refused with an error", [] { answerAccess(false, "denied"); }, noPermission, 1},
      {"granted, but the accounts went away meanwhile",
       [] {
         // Access is granted, but the device is emptied inside the responder, so the accounts
         // vanish between the request and the answer. The expected alert is therefore the
         // add-account one, not a permission one.
         platform::AccountStore::setAccessResponder([](const std::string&, const auto&) {
           UseDevice(DeviceWith(0, true));
           return platform::AccountAccessAnswer{true, std::nullopt};
         });
       },
       kAddAccount, 1},
  };
  enum Way { kMainAccount, kChoose, kShare };
  for (Case& c : cases) {
    for (Way way : {kMainAccount, kChoose, kShare}) {
      // SetUp is called by hand for every case and way, so no pair inherits the previous pair's
      // device, alerts or sent requests.
      SetUp();
      c.setUp();
      if (way == kChoose) {
        EXPECT_TRUE(TwitterAPI::Instance()->getTwitterAccounts().empty()) << c.name;
      } else if (way == kShare) {
        // One alert says why: no tweet is tried that could only fail with a second one.
        EXPECT_FALSE(TwitterController::Instance()->presentSelectAccountFromViewWithMessage(
            view_, "hello", 35, 139))
            << c.name;
        EXPECT_TRUE(sent().empty()) << c.name;
      } else {
        TwitterAPI::Instance()->getAccountID();
      }
      // << way prints the enum's number: 0 for kMainAccount, 1 for kChoose, 2 for kShare.
      EXPECT_EQ(alerts(), std::vector<Shown>{c.alert}) << c.name << way;
      EXPECT_EQ(accessRequests().size(), c.accessRequests) << c.name;
      EXPECT_FALSE(TwitterAPI::Instance()->accountID) << c.name;
    }
  }

  // A main account chosen before does not make a withdrawn access worth a tweet either.
  SetUp();
  // Here main account T-1 is set first and access is withdrawn only afterwards. Sharing must still
  // refuse and show the permission alert alone.
  TwitterAPI::Instance()->getAccountID();
  ASSERT_EQ(TwitterAPI::Instance()->accountID, "T-1");
  answerAccess(false);
  EXPECT_FALSE(TwitterController::Instance()->presentSelectAccountFromViewWithMessage(
      view_, "hello", 35, 139));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(alerts(), std::vector<Shown>{noPermission});
}

TEST_F(TwitterTest, TweetTextIsCutAt100Utf16UnitsWithTheHashtag) {
  const std::string emoji = "\xF0\x9F\x8E\xA4";  // two UTF-16 units
  const std::string a99(99, 'a'), a100(100, 'a');
  // A text of at most 100 UTF-16 units is kept whole. A longer one is cut to 100 units with "..."
  // added before the hashtag. 98 a's plus the emoji make exactly 100 units and stay whole. 99 a's
  // plus the emoji make 101, and a cut at 100 would split the pair, so the emoji is dropped. Three
  // Japanese characters count as three units, not nine bytes.
  struct Case {
    std::string text;
    std::string status;
  } cases[] = {
      {a100, a100 + " #TAVRI"},
      {a100 + "b", a100 + "... #TAVRI"},
      {std::string(98, 'a') + emoji, std::string(98, 'a') + emoji + " #TAVRI"},
      {a99 + emoji, a99 + "... #TAVRI"},  // the pair is not split
      {a99 + emoji + "b", a99 + "... #TAVRI"},
      {"日本語", "日本語 #TAVRI"},
  };
  // The main account is set once, and every tweet in the loop reuses it.
  TwitterAPI::Instance()->getAccountID();
  for (const Case& c : cases) {
    TwitterAPI::Instance()->tweet(c.text, 35.0, 139.0);
    // sent().back() is the latest request, so each case reads only its own tweet's status
    // parameter.
    EXPECT_EQ(params(sent().back())["status"], c.status) << c.text;
  }
}

TEST_F(TwitterTest, TweetSendsThePositionAndKeepsTheIdExact) {
  // The id is the largest unsigned 64-bit value, beyond what a double holds exactly. The returned
  // id must match these digits exactly, which a round trip through double would not give.
  reply(200, R"({"id": 18446744073709551615, "id_str": "18446744073709551615"})");
  TwitterAPI::Instance()->getAccountID();
  const double latitude = 35.681236, longitude = 139.767125;
  auto id = TwitterAPI::Instance()->tweet("hello", latitude, longitude);
  EXPECT_EQ(id, "18446744073709551615");
  EXPECT_TRUE(alerts().empty());

  const auto r = sent().back();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://tw.test/1.1/statuses/update.json");
  EXPECT_EQ(token(r), "tok-1");
  auto p = params(r);
  // The latitude must arrive unchanged as a double.
  EXPECT_EQ(platform::ParseDouble(p["lat"]), latitude);
  // The longitude goes as a 32-bit number, widened.
  EXPECT_EQ(platform::ParseDouble(p["long"]), double(float(longitude)));
  // This keeps the previous check meaningful. The chosen longitude changes when narrowed to float,
  // so that check could not pass if the full double were sent.
  EXPECT_NE(double(float(longitude)), longitude);
}

// A text id is returned as is, with no alert. A refusal shows the body's error message, or "CODE="
// with the status when the body has none. A transport failure shows the error's localized
// description. Every failure returns no id.
TEST_F(TwitterTest, TweetFailuresAlert) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::optional<std::string> message;  // nullopt: no alert
    std::optional<std::string> id;
  } cases[] = {
      {"text id", [this] { reply(200, R"({"id": "123"})"); }, std::nullopt, "123"},
      {"refused by Twitter",
       [this] { reply(403, R"({"errors":[{"code":187,"message":"Status is a duplicate."}]})"); },
       "Status is a duplicate.", std::nullopt},
      {"refused without a reason", [this] { reply(503, "<html>"); }, "CODE=503", std::nullopt},
      {"no connection", [this] { replyFailure(platform::kURLErrorNotConnectedToInternet); },
       platform::MakeURLError(platform::kURLErrorNotConnectedToInternet).localizedDescription,
       std::nullopt},
  };
  for (Case& c : cases) {
    SetUp();
    TwitterAPI::Instance()->getAccountID();
    c.setUp();
    EXPECT_EQ(TwitterAPI::Instance()->tweet("hi", 0, 0), c.id) << c.name;
    std::vector<Shown> expected;
    if (c.message) expected.push_back({LocalizedString("TweetError"), *c.message});
    EXPECT_EQ(alerts(), expected) << c.name;
  }
}

TEST_F(TwitterTest, AccountChoiceSheetWaitsForAPick) {
  reply(200, R"({"id": 7})");
  // Starts true, so the check fails if the timer never finds the sheet.
  bool sentBeforePick = true;
  // The user looks at the sheet once it is up (the wait turns the run loop) and picks "bob".
  auto user = platform::Timer::schedule(0.125, true, [&] {
    auto sheet = platform::ActionSheet::topSheet();
    if (!sheet) return;
    EXPECT_EQ(sheet->title(), LocalizedString("Choose Twitter Account"));
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"alice", "bob", "carol"}));
    // -1 means the sheet has no cancel button, so picking an account is the only way to close it.
    EXPECT_EQ(sheet->cancelButtonIndex(), -1);
    EXPECT_EQ(sheet->delegate(), TwitterController::Instance());
    // Read just before pressing: nothing may have been sent while the sheet was up.
    sentBeforePick = !sent().empty();
    // Index 1 is the second of three accounts. The tweet sent afterwards must carry that account's
    // token, tok-2.
    sheet->press(1);
  });
  // Returns only after the pick, since the wait turns the run loop that fires the timer.
  EXPECT_TRUE(TwitterController::Instance()->presentSelectAccountFromViewWithMessage(view_, "hello",
                                                                                     35, 139));
  // Stops the repeating timer, so it cannot press a sheet shown later in this test.
  user->invalidate();
  EXPECT_FALSE(sentBeforePick);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(token(sent()[0]), "tok-2");
  EXPECT_EQ(TwitterAPI::Instance()->userID, "22");
  EXPECT_TRUE(TwitterController::Instance()->isSelected);

  // With one account there is no sheet; it becomes the main account at once.
  UseDevice(DeviceWith(1, true));
  EXPECT_TRUE(TwitterController::Instance()->presentSelectAccountFromViewWithMessage(view_, "again",
                                                                                     35, 139));
  EXPECT_FALSE(platform::ActionSheet::topSheet());
  EXPECT_EQ(token(sent().back()), "tok-1");
  // The user id is one above 2^53, so a double could not hold it exactly. This checks that it is
  // kept as text.
  EXPECT_EQ(TwitterAPI::Instance()->userID, "9007199254740993");
}

// The friends list always uses the device's first account, even after another was picked.
TEST_F(TwitterTest, FriendsListIsReadWithTheFirstAccount) {
  TwitterAPI::Instance()->getTwitterAccounts();  // grants access
  // T-2 becomes the main account, yet the request below must carry tok-1 and leave accountID at
  // T-1.
  TwitterAPI::Instance()->setMainAccount(platform::AccountStore().accountWithIdentifier("T-2"));
  reply(200, R"({"users": [
      {"id_str": "11", "id": 11, "screen_name": "ann", "name": "Ann",
       "profile_image_url_https": "https://img.test/a.png"},
      {"id_str": "12", "screen_name": "ben", "name": "Ben"}],
      "next_cursor": 99})");
  auto friends = TwitterAPI::Instance()->getFriends();
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_EQ(friends[0]->user_id, "11");
  EXPECT_EQ(friends[0]->screen_name, "ann");
  EXPECT_EQ(friends[0]->user_name, "Ann");
  EXPECT_EQ(friends[0]->thumb_url, "https://img.test/a.png");
  EXPECT_EQ(friends[1]->screen_name, "ben");
  // A user without profile_image_url_https gets an empty thumb_url, not an absent one.
  EXPECT_EQ(friends[1]->thumb_url, "");
  EXPECT_TRUE(alerts().empty());

  const auto r = sent().back();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(token(r), "tok-1");
  // Asks for up to 200 friends of the first account's user id, without statuses or entities.
  EXPECT_EQ(params(r), (std::map<std::string, std::string>{{"user_id", "9007199254740993"},
                                                           {"skip_status", "true"},
                                                           {"include_user_entities", "false"},
                                                           {"count", "200"}}));
  EXPECT_EQ(TwitterAPI::Instance()->accountID, "T-1");
}

// A transport failure and a refusal each show "TweetError" with the error's text. An empty device
// shows the add-account alert. Every case returns an empty list.
TEST_F(TwitterTest, FriendsListFailures) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<Shown> alerts;
  } cases[] = {
      {"no connection",
       [this] { replyFailure(platform::kURLErrorTimedOut); },
       {{LocalizedString("TweetError"),
         platform::MakeURLError(platform::kURLErrorTimedOut).localizedDescription}}},
      {"refused",
       [this] { reply(401, R"({"errors":[{"message":"Invalid or expired token."}]})"); },
       {{LocalizedString("TweetError"), "Invalid or expired token."}}},
      {"no account on the device", [] { UseDevice(DeviceWith(0, true)); }, {kAddAccount}},
  };
  for (Case& c : cases) {
    SetUp();
    c.setUp();
    EXPECT_TRUE(TwitterAPI::Instance()->getFriends().empty()) << c.name;
    EXPECT_EQ(alerts(), c.alerts) << c.name;
  }
}

// Accepted returns true. A 403 with an empty body returns false with a "CODE=403" alert. An empty
// device returns false after its one alert, having sent nothing.
TEST_F(TwitterTest, DirectMessage) {
  auto friendData = std::make_shared<TwitterUserData>();
  friendData->screen_name = "ann";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<Shown> alerts;
    bool ok;
    std::size_t sent;
  } cases[] = {
      {"accepted", [] {}, {}, true, 1},
      {"403",
       [this] { reply(403, "{}"); },
       {{LocalizedString("TweetError"), "CODE=403"}},
       false,
       1},
      // Without accounts the user hears it once, and nothing is sent.
      {"no account on the device", [] { UseDevice(DeviceWith(0, true)); }, {kAddAccount}, false, 0},
  };
  for (Case& c : cases) {
    SetUp();
    c.setUp();
    EXPECT_EQ(TwitterAPI::Instance()->sentDirectMessage(friendData, "ダイレクトメッセージ！！"),
              c.ok)
        << c.name;
    EXPECT_EQ(alerts(), c.alerts) << c.name;
    ASSERT_EQ(sent().size(), c.sent) << c.name;
    // Checked only when a request went out. The screen name and the text go as parameters, and the
    // text's non-ASCII characters must arrive unchanged.
    if (c.sent) {
      EXPECT_EQ(sent()[0].url, "https://tw.test/1.1/direct_messages/new.json");
      EXPECT_EQ(params(sent()[0]),
                (std::map<std::string, std::string>{{"screen_name", "ann"},
                                                    {"text", "ダイレクトメッセージ！！"}}));
    }
  }
}

// The friends list and a direct message block their caller until Twitter answers, as the main
// thread on the phone; meanwhile the window is still drawn (the main loop turns), and closing it
// (the application ending) ends the wait at once, showing nothing.
TEST_F(TwitterTest, AWaitForTwitterKeepsTheLoopTurningAndEndsWithTheApplication) {
  auto friendData = std::make_shared<TwitterUserData>();
  friendData->screen_name = "ann";
  const std::pair<const char*, std::function<bool()>> waits[] = {
      {"friends", [] { return TwitterAPI::Instance()->getFriends().empty(); }},
      {"direct message",
       [&] { return !TwitterAPI::Instance()->sentDirectMessage(friendData, "hi"); }},
  };
  for (const auto& [name, call] : waits) {
    SetUp();
    TwitterAPI::Instance()->getAccountID();  // access asked for before the request hangs
    // Shared with the responder, which runs while the test waits and keeps its own copy of the
    // pointer, so the flag is read and set atomically.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Twitter answers once the test is over (or after 10 s: a caller that froze fails, not hangs).
    transport_->setResponder([answered](const platform::URLRequest&) {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!answered->load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return platform::FakeReply::Text(200, R"({"users": []})");
    });
    // The real clock: a manual one would wait for the request hanging on a global queue before
    // it moved on.
    platform::RunLoop::resetMain(std::make_shared<platform::RealClock>());
    int turns = 0;
    // Five ticks of 0.01 s show that the loop turns while call() is blocked. The fifth tick stops
    // the main loop, which must end the wait with the failure value and no alert.
    auto turning = platform::Timer::schedule(0.01, true, [&turns] {
      if (++turns == 5) platform::RunLoop::main().stop();
    });
    EXPECT_TRUE(call()) << name;
    turning->invalidate();
    // Exactly five ticks: the wait ended on the fifth tick's stop, not on an answer or the
    // ten-second limit.
    EXPECT_EQ(turns, 5) << name;
    EXPECT_TRUE(alerts().empty()) << name;
    // Only now is the hanging responder allowed to answer. The test then waits until the leftover
    // work has finished, so it cannot reach into the next iteration.
    answered->store(true);
    while (platform::LeftWorkStillRunning() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Replaces the main loop that was stopped above before the next iteration starts.
    platform::RunLoop::resetMain(std::make_shared<platform::RealClock>());
  }
}

// A main account whose access was withdrawn or that left the device sends nothing.
TEST_F(TwitterTest, RefusedOrRemovedAccountSendsNothing) {
  for (bool removed : {false, true}) {
    SetUp();
    TwitterAPI::Instance()->getAccountID();
    ASSERT_EQ(TwitterAPI::Instance()->accountID, "T-1");
    if (removed) {
      // The device is emptied after T-1 was chosen as the main account.
      UseDevice(DeviceWith(0, true));
    } else {
      // Access is withdrawn and getTwitterAccounts made to notice it. The alert that call shows is
      // then cleared, so only the tweet's own alert is counted.
      answerAccess(false);
      TwitterAPI::Instance()->getTwitterAccounts();
      platform::AlertView::resetRegistry();
    }
    EXPECT_FALSE(TwitterAPI::Instance()->tweet("hi", 0, 0)) << removed;
    EXPECT_TRUE(sent().empty()) << removed;
    auto shownAlerts = alerts();
    ASSERT_EQ(shownAlerts.size(), 1u) << removed;
    // In both cases the single alert is a tweet error, not an add-account or permission alert.
    EXPECT_EQ(shownAlerts[0].title, LocalizedString("TweetError")) << removed;
  }
}

}  // namespace
