// The activity and notification values and the two requests that fetch them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/base/dispatch.h"
#include "Platform/foundation/localized_strings.h"
#include "Services/ActivityData.h"
#include "Services/NETActivityGet.h"
#include "Services/NETNotificationGet.h"
#include "Services/NotifyData.h"
#include "support/api_env.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

// makeActivityDataFromDic turns a service object into ActivityData: numeric ids become text, the
// user fields come from from_user, and the reply's is_read is ignored, so a new activity starts
// unread.
TEST(ActivityData, FromServiceObjectKeepsTextsAndIsNeverRead) {
  auto a = ActivityData::makeActivityDataFromDic(json::parse(R"({
      "id": 5, "type": "Like", "from_user": {"id": 3, "name": "A", "thumb": "t"},
      "created": "2014-12-01 10:00:00.0", "path": "/posts/9.json", "is_read": true})"));
  EXPECT_EQ(a->data_id, "5");
  EXPECT_EQ(a->type, "Like");
  EXPECT_EQ(a->from_user_id, "3");
  EXPECT_EQ(a->from_user_name, "A");
  EXPECT_EQ(a->thumb, "t");
  // is_read true in the reply still gives false.
  EXPECT_FALSE(a->is_read);
  EXPECT_EQ(a->created, "2014-12-01 10:00:00.0");
  EXPECT_EQ(a->path, "/posts/9.json");

  // Without "from_user" (or with a null one) the user fields are absent; nulls stay absent.
  for (const char* text : {R"({"id": "x", "type": null, "created": "c"})",
                           R"({"id": "x", "from_user": null, "created": "c"})"}) {
    auto bare = ActivityData::makeActivityDataFromDic(json::parse(text));
    EXPECT_EQ(bare->data_id, "x");
    EXPECT_EQ(bare->created, "c");
    // For both inputs, every optional field except id and created must be empty.
    EXPECT_FALSE(bare->type || bare->from_user_id || bare->from_user_name || bare->thumb ||
                 bare->path)
        << text;
  }
}

TEST(NotifyData, FromServiceObjectIsNeverRead) {
  // The same rule for notifications: id 7 becomes "7" and is_read true is dropped.
  auto n = NotifyData::makeNotifyDataFromDic(json::parse(
      R"({"id": 7, "title": "Hi", "body": "https://x/n/7", "created": "2014-12-01 10:00:00.0",
          "is_read": true})"));
  EXPECT_EQ(n->data_id, "7");
  EXPECT_EQ(n->title, "Hi");
  EXPECT_EQ(n->body, "https://x/n/7");
  EXPECT_EQ(n->created, "2014-12-01 10:00:00.0");
  EXPECT_FALSE(n->is_read);
}

// Records the callbacks of both requests as "done:<ids>" or "failed".
struct Recorder : NETActivityGetDelegate, NETNotificationGetDelegate {
  // One entry per callback, in arrival order, so a test can check both that exactly one callback
  // came and which one.
  std::vector<std::string> calls;
  void doneActivityGet(const std::vector<std::shared_ptr<ActivityData>>& list) override {
    std::string ids;
    // An absent id prints as ? so that a missing id still shows in the string.
    for (auto& a : list) ids += a->data_id.value_or("?") + ",";
    calls.push_back("done:" + ids);
  }
  void failedActivityGet() override { calls.push_back("failed"); }
  void doneNotifyGet(const std::vector<std::shared_ptr<NotifyData>>& list) override {
    std::string ids;
    for (auto& n : list) ids += n->data_id.value_or("?") + ",";
    calls.push_back("done:" + ids);
  }
  void failedNotifyGet() override { calls.push_back("failed"); }
};

TEST(ActivityRequests, SignedGetWithTheTimeInSixDecimals) {
  ApiEnv env;
  env.signIn("user-1");
  auto recorder = std::make_shared<Recorder>();
  // 12.25 goes into the query as after=12.250000, and the notification's 0 as after=0.000000.
  std::make_shared<NETActivityGet>()->getAcivityData("user-1", 12.25, recorder);
  std::make_shared<NETNotificationGet>()->getNotify(0, recorder);
  // Both requests are sent before the loop turns; only what was sent is inspected here.
  auto sent = env.requests();
  ASSERT_EQ(sent.size(), 2u);
  struct Expected {
    std::string path, query;
  } expected[] = {{"/activities/user-1.json", "after=12.250000"},
                  {"/notifications.json", "after=0.000000"}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i].method, "GET");
    EXPECT_EQ(sent[i].url, ApiEnv::kBaseURL + expected[i].path + "?" + expected[i].query);
    // Each request carries a 30-second timeout.
    EXPECT_EQ(sent[i].timeoutInterval, 30.0);
    // Signed with the path alone, as the frame signs every request.
    auto reference = NETBase::MakeRequest("GET", expected[i].path, expected[i].query);
    ASSERT_TRUE(sent[i].valueForHTTPHeaderField("X-NCMB-Signature"));
    EXPECT_EQ(sent[i].valueForHTTPHeaderField("X-NCMB-Signature"),
              reference.valueForHTTPHeaderField("X-NCMB-Signature"));
  }
}

TEST(ActivityRequests, WithoutUserIdNothingIsSentAndTheFetchFails) {
  ApiEnv env;
  auto recorder = std::make_shared<Recorder>();
  // Without a user id the failure callback arrives at once, with no loop turn and no request.
  std::make_shared<NETActivityGet>()->getAcivityData(std::nullopt, 0, recorder);
  EXPECT_TRUE(env.requests().empty());
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"failed"});
}

// One fake reply, the single callback that both requests must give for it, and the alert titles
// each request shows.
struct ReplyCase {
  const char* name;
  platform::FakeReply reply;
  std::string outcome;
  // The alert titles each request shows: activity fetch (alerts off), notification fetch.
  std::vector<std::string> activityAlerts, notifyAlerts;
};

TEST(ActivityRequests, RepliesEndInExactlyOneCallback) {
  // Non-objects in data ("x", null) are dropped, while ids 2 and "1" are kept in reply order as
  // "2,1,". A true success without data counts as an empty list. A missing or false success, text
  // that is not JSON, the 500 and the 401 all fail.
  const std::vector<ReplyCase> cases = {
      {"objects in reply order, others skipped",
       ApiEnv::Json(200, R"({"success": true, "data": [{"id": 2}, "x", null, {"id": "1"}]})"),
       "done:2,1,",
       {},
       {}},
      {"empty list", ApiEnv::Json(200, R"({"success": true, "data": []})"), "done:", {}, {}},
      {"no data", ApiEnv::Json(200, R"({"success": true})"), "done:", {}, {}},
      {"success false",
       ApiEnv::Json(200, R"({"success": false, "data": [{"id": 1}]})"),
       "failed",
       {},
       {}},
      {"success missing", ApiEnv::Json(200, R"({"data": [{"id": 1}]})"), "failed", {}, {}},
      {"not JSON", ApiEnv::Json(200, "<html>busy</html>"), "failed", {}, {}},
      {"server error", ApiEnv::Json(500, R"({"success": false})"), "failed", {}, {"error"}},
      {"expired session",
       ApiEnv::Json(401, R"({"success": false})"),
       "failed",
       {},
       {platform::LocalizedString("LoginErrorTitle")}},
      {"no connection", ApiEnv::NoReply(), "failed", {"Error"}, {"Error"}},
  };
  for (const auto& c : cases) {
    for (bool activity : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (activity ? " (activities)" : " (notifications)"));
      // A fresh environment for each case and each request kind, so alerts and routes from one run
      // do not reach the next.
      ApiEnv env;
      env.signIn("user-1");
      env.route("GET", "/activities/user-1.json", c.reply);
      env.route("GET", "/notifications.json", c.reply);
      auto recorder = std::make_shared<Recorder>();
      if (activity) {
        auto request = std::make_shared<NETActivityGet>();
        // With alerts disabled, the activity fetch still shows Error when there is no connection,
        // but nothing for 500 or 401.
        request->disableAlert = true;  // as the store sends it
        request->getAcivityData("user-1", 0, recorder);
      } else {
        std::make_shared<NETNotificationGet>()->getNotify(0, recorder);
      }
      env.loop.runFor(1);
      EXPECT_EQ(recorder->calls, std::vector<std::string>{c.outcome});
      std::vector<std::string> titles;
      for (auto& shown : env.shown) titles.push_back(shown.title);
      EXPECT_EQ(titles, activity ? c.activityAlerts : c.notifyAlerts);
    }
  }
}

// A reply too large to read on the main thread is read beside it while the loop turns, and
// arrives whole; a small reply that ends after it is answered after it.
TEST(ActivityRequests, ALargeReplyIsReadOffTheMainThreadAndAnswersKeepTheirOrder) {
  ApiEnv env;
  env.signIn("user-1");
  json list = json::array();
  std::string ids;
  // 1100 objects, each with a 1000-character path, make a reply of over 1.1 million characters,
  // larger than kParseOnMainThreadBytes as the assert checks.
  for (int i = 0; i < 1100; ++i) {
    list.push_back({{"id", i}, {"type", "Like"}, {"path", std::string(1000, 'p')}});
    ids += std::to_string(i) + ",";
  }
  const std::string large = json{{"success", true}, {"data", list}}.dump();
  ASSERT_GT(large.size(), NETBase::kParseOnMainThreadBytes);
  env.route("GET", "/activities/user-1.json", ApiEnv::Json(200, large));
  // A small notification reply routed alongside; it may finish first but must be answered second.
  env.route("GET", "/notifications.json",
            ApiEnv::Json(200, R"({"success": true, "data": [{"id": 7}]})"));
  auto recorder = std::make_shared<Recorder>();
  auto activities = std::make_shared<NETActivityGet>();
  activities->getAcivityData("user-1", 0, recorder);
  std::make_shared<NETNotificationGet>()->getNotify(0, recorder);

  // Turns of the loop after the large transfer ended and before anything was answered.
  int turnsWhileParsing = 0, turns = 0;
  // tick reposts itself to the main queue until both callbacks have arrived or a million turns
  // pass. A turn where activities->connection is already empty but nothing has been answered shows
  // the main loop running while the large reply is parsed elsewhere.
  std::function<void()> tick = [&] {
    if (!activities->connection && recorder->calls.empty()) ++turnsWhileParsing;
    if (recorder->calls.size() < 2 && ++turns < 1000000) platform::DispatchMainAsync(tick);
  };
  platform::DispatchMainAsync(tick);
  env.loop.runFor(1);
  EXPECT_GT(turnsWhileParsing, 0);
  // All 1100 ids arrive, in order, before the notification's 7.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"done:" + ids, "done:7,"}));
}

}  // namespace
