// Likes with a volume, follows, follow lists and reports.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "Platform/foundation/localized_strings.h"
#include "Services/NETFollow.h"
#include "Services/NETFollower.h"
#include "Services/NETGoodPost.h"
#include "Services/NETReportViolation.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserData.h"
#include "request_rows.h"
#include "support/api_env.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

// The message expected in the alert shown when a request gets no reply at all. The rows below pair
// it with the title "Error".
constexpr const char* kNoConnection = "Could not connect to the server.";

// One delegate for all four request kinds. It turns each callback into a string in calls, so a
// test compares a single ordered list. Every failure callback records the same "failed", so the
// row's kind tells which request failed.
struct Recorder : NETGoodPostDelegate,
                  NETFollowDelegate,
                  NETFollowerDelegate,
                  NETReportViolationDelegate {
  std::vector<std::string> calls;
  // Records the volume the answer carried. For example, a data.like_volume of 150 is recorded as
  // "like:150".
  void doneGoodPost(std::int32_t volume) override {
    calls.push_back("like:" + std::to_string(volume));
  }
  void failedGoodPost() override { calls.push_back("failed"); }
  void doneFollow() override { calls.push_back("followed"); }
  void failedFollow() override { calls.push_back("failed"); }
  // Wraps each user's id in brackets, with an absent id as empty brackets. Three users of which
  // only the last has id "c" record "users:[][][c]", and an empty list records just "users:".
  void doneGetFollower(const std::vector<std::shared_ptr<UserData>>& users) override {
    std::string names;
    for (const auto& u : users) names.append("[").append(u->user_id.value_or("")).append("]");
    calls.push_back("users:" + names);
  }
  void failedGetFollower() override { calls.push_back("failed"); }
  void doneReportViolation() override { calls.push_back("reported"); }
  void failedReportViolation() override { calls.push_back("failed"); }
};

// The post id is passed as JSON, so a number and a text id are both possible. The volume goes into
// the request body beside it.
void Like(const std::shared_ptr<Recorder>& r, const json& post, int volume) {
  auto request = std::make_shared<NETGoodPost>();
  request->delegate = r;
  request->postToServer(post, volume);
}
// Removing a like uses the same path as the like but the DELETE method, with no body (see the
// first test).
void Unlike(const std::shared_ptr<Recorder>& r, const json& post) {
  auto request = std::make_shared<NETGoodPost>();
  request->delegate = r;
  request->disableLike(post);
}
// enable true follows with POST and false unfollows with DELETE. The user id is percent-encoded
// into the path, so "u 9/x" becomes "u%209%2Fx".
void Follow(const std::shared_ptr<Recorder>& r, const std::string& user, bool enable) {
  auto request = std::make_shared<NETFollow>();
  request->delegate = r;
  request->postToServer(user, enable);
}
// isFrom true lists whom the user follows (/follows/from/) and false lists who follows the user
// (/follows/to/). page counts from zero here but from one in the query, so page 2 asks for page=3.
void Followers(const std::shared_ptr<Recorder>& r, const std::string& user, int limit, int page,
               bool isFrom) {
  auto request = std::make_shared<NETFollower>();
  request->delegate = r;
  request->getFollower(user, limit, page, isFrom);
}
// Unlike the other helpers, the report request gets its delegate as an argument to postToServer
// rather than through a field.
void Report(const std::shared_ptr<Recorder>& r, const json& post) {
  std::make_shared<NETReportViolation>()->postToServer(post, r);
}

// Each row names a call, the method and path it must request, and the JSON body it must send
// (nullptr where none is expected).
TEST(SocialRequests, EachRequestSendsItsMethodPathAndBody) {
  ApiEnv env;
  auto r = std::make_shared<Recorder>();
  // The two like rows show that the post id keeps its JSON type in the body: number 42 stays a
  // number and text "42" stays text. Both give the same path.
  const std::vector<RequestRow> rows = {
      {"like of post number 42", [&] { Like(r, 42, 73); }, "POST", "/likes/42.json",
       json{{"post_id", 42}, {"volume", 73}}},
      {"like of post text \"42\"", [&] { Like(r, "42", 73); }, "POST", "/likes/42.json",
       json{{"post_id", "42"}, {"volume", 73}}},
      {"like removed", [&] { Unlike(r, 42); }, "DELETE", "/likes/42.json", nullptr},
      {"follow", [&] { Follow(r, "u 9/x", true); }, "POST", "/follows/u%209%2Fx.json", nullptr},
      {"unfollow", [&] { Follow(r, "9", false); }, "DELETE", "/follows/9.json", nullptr},
      {"whom user 9 follows, first page", [&] { Followers(r, "9", 30, 0, true); }, "GET",
       "/follows/from/9.json?page=1&limit=30", nullptr},
      {"who follows user 9, third page", [&] { Followers(r, "9", 30, 2, false); }, "GET",
       "/follows/to/9.json?page=3&limit=30", nullptr},
      {"report of post number 42", [&] { Report(r, 42); }, "POST", "/reports.json",
       json{{"post_id", 42}}},
      {"report of post text \"p-42\"", [&] { Report(r, "p-42"); }, "POST", "/reports.json",
       json{{"post_id", "p-42"}}},
  };
  ExpectRequestRows(env, rows);
  EndPending(env);
}

// What one run leaves behind: the delegate callbacks in order, and each shown alert written as
// "title/message".
struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::string> alerts;
};

// Starts one request of `kind`, answers it with `reply` and lets the answer arrive.
Outcome RunOnce(const std::string& kind, platform::FakeReply reply) {
  ApiEnv env;
  auto r = std::make_shared<Recorder>();
  // Maps each kind to the path it requests and the call that starts it. The lambdas capture r by
  // reference, so they are only valid within this function.
  const std::map<std::string, std::pair<std::string, std::function<void()>>> kinds = {
      {"like", {"/likes/1.json", [&] { Like(r, 1, 50); }}},
      {"unlike", {"/likes/1.json", [&] { Unlike(r, 1); }}},
      {"follow", {"/follows/9.json", [&] { Follow(r, "9", true); }}},
      {"following", {"/follows/from/9.json", [&] { Followers(r, "9", 30, 0, true); }}},
      {"followers", {"/follows/to/9.json", [&] { Followers(r, "9", 30, 0, false); }}},
      {"report", {"/reports.json", [&] { Report(r, 1); }}},
  };
  // at throws for a kind that is not in the map, so a mistyped row fails loudly instead of running
  // nothing.
  const auto& [path, start] = kinds.at(kind);
  // The reply is routed for every method on the path, so a row need not know whether its kind
  // sends GET, POST or DELETE.
  for (const char* method : {"GET", "POST", "DELETE"}) env.route(method, path, reply);
  start();
  // Running the loop for one unit delivers the routed answer before the callbacks and alerts are
  // read.
  env.loop.runFor(1);
  Outcome out{r->calls, {}};
  for (const auto& a : env.shown) out.alerts.push_back(a.title + "/" + a.message);
  return out;
}

TEST(SocialRequests, AnswersForSuccessRefusalNonJSONAndNoReply) {
  const auto ok = [](const std::string& body) { return ApiEnv::Json(200, body); };
  const auto notJSON = platform::FakeReply::Text(200, "<html>busy</html>", "text/html");
  const std::string list =
      R"({"success": true, "data": [{"from_user": {"id": "a"}, "to_user": {"id": "b"}}]})";
  const std::vector<std::string> none;
  // Only follow, the follow lists and report expect this alert when no reply comes. Like and
  // unlike fail silently.
  const std::vector<std::string> errorAlert = {std::string("Error/") + kNoConnection};
  using V = std::vector<std::string>;
  struct Row {
    std::string kind;
    platform::FakeReply reply;
    V calls;
    V alerts;
  };
  // Like and unlike report data.like_volume whatever "success" says, and fail when it is missing.
  // Follow and report need "success" true, and a report without the key fails. A non-JSON body
  // always fails, without an alert.
  const std::vector<Row> rows = {
      {"like", ok(R"({"success": true, "data": {"like_volume": 150}})"), {"like:150"}, none},
      // The total counts whatever "success" says.
      {"like", ok(R"({"success": false, "data": {"like_volume": 10}})"), {"like:10"}, none},
      {"like", ok(R"({"success": true, "data": {}})"), {"failed"}, none},
      {"like", notJSON, {"failed"}, none},
      // No reply: the failed callback without an alert.
      {"like", ApiEnv::NoReply(), {"failed"}, none},
      {"unlike", ok(R"({"success": true, "data": {"like_volume": 0}})"), {"like:0"}, none},
      {"unlike", ok(R"({"success": true, "data": {"post_id": 1}})"), {"failed"}, none},
      {"follow", ok(R"({"success": true, "data": {"id": "9"}})"), {"followed"}, none},
      {"follow", ok(R"({"success": false})"), {"failed"}, none},
      {"follow", notJSON, {"failed"}, none},
      {"follow", ApiEnv::NoReply(), {"failed"}, errorAlert},
      {"following", ok(list), {"users:[b]"}, none},
      {"followers", ok(list), {"users:[a]"}, none},
      {"followers", ok(R"({"success": false, "data": []})"), {"failed"}, none},
      {"followers", notJSON, {"failed"}, none},
      {"followers", ApiEnv::NoReply(), {"failed"}, errorAlert},
      {"report", ok(R"({"success": true, "data": {"id": 1}})"), {"reported"}, none},
      {"report", ok(R"({"data": {"id": 1}})"), {"failed"}, none},
      {"report", notJSON, {"failed"}, none},
      {"report", ApiEnv::NoReply(), {"failed"}, errorAlert},
  };
  for (const auto& row : rows) {
    // The trace names the kind and the reply body, because every row runs in the same loop and a
    // failure would otherwise not say which row it was.
    SCOPED_TRACE(row.kind + " answered " +
                 std::string(row.reply.body.begin(), row.reply.body.end()));
    // RunOnce builds a fresh environment for each row, so no route, callback or alert carries over
    // from one row into the next.
    Outcome out = RunOnce(row.kind, row.reply);
    EXPECT_EQ(out.calls, row.calls);
    EXPECT_EQ(out.alerts, row.alerts);
  }
}

// data.like_volume counts only as a number or numeric text such as "12". The text "many", null, an
// object, data given as a list, or a whole body that is a list all fail. For follow lists, data
// that is not a list gives an empty user list rather than a failure.
TEST(SocialRequests, WrongShapedRepliesCountAsMissing) {
  const auto ok = [](const std::string& body) { return ApiEnv::Json(200, body); };
  using V = std::vector<std::string>;
  struct Row {
    std::string kind;
    std::string body;
    V calls;
  };
  const std::vector<Row> rows = {
      {"like", R"({"data": {"like_volume": "12"}})", {"like:12"}},
      {"like", R"({"data": {"like_volume": "many"}})", {"failed"}},
      {"like", R"({"data": {"like_volume": null}})", {"failed"}},
      {"like", R"({"data": {"like_volume": {"n": 1}}})", {"failed"}},
      {"like", R"({"data": [{"like_volume": 5}]})", {"failed"}},
      {"like", R"([1, 2])", {"failed"}},
      // Not a list: no users.
      {"followers", R"({"success": true, "data": {"from_user": {"id": "a"}}})", {"users:"}},
      {"followers", R"({"success": true})", {"users:"}},
      // Empty and non-object elements are skipped; a missing or non-object user is an empty one.
      {"followers",
       R"({"success": true, "data": [{}, 3, null, {"from_user": "a"}, {"id": 1},
                                      {"from_user": {"id": "c"}}]})",
       {"users:[][][c]"}},
  };
  // Every row is answered with status 200, so only the shape of the body decides the outcome.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind + " answered " + row.body);
    EXPECT_EQ(RunOnce(row.kind, ok(row.body)).calls, row.calls);
  }
}

// Follow lists accept status 200 and 300 and fail on 301, 401, 404 and 500. They show no alert and
// no relogin view, unlike the other requests in the next test.
TEST(SocialRequests, FollowListJudgesTheStatusItselfWithoutAlerts) {
  const std::string body = R"({"success": true, "data": [{"from_user": {"id": "a"}}]})";
  for (int status : {200, 300}) {
    SCOPED_TRACE(status);
    Outcome out = RunOnce("followers", ApiEnv::Json(status, body));
    EXPECT_EQ(out.calls, std::vector<std::string>{"users:[a]"});
  }
  for (int status : {301, 401, 404, 500}) {
    SCOPED_TRACE(status);
    // Built inline rather than through RunOnce, so the relogin view is checked within the same
    // environment that received the reply.
    ApiEnv env;
    auto r = std::make_shared<Recorder>();
    env.route("GET", "/follows/to/9.json", ApiEnv::Json(status, body));
    Followers(r, "9", 30, 0, false);
    env.loop.runFor(1);
    EXPECT_EQ(r->calls, std::vector<std::string>{"failed"});
    EXPECT_TRUE(env.shown.empty());
    EXPECT_FALSE(ReloginAlertView::Instance()->isRendered);
  }
}

// Three requests are answered with 401, 500 and 404. The status brings the frame's alerts, while
// the bodies alone pick the callbacks, so the 500 with success true still counts as followed.
TEST(SocialRequests, OtherRequestsKeepTheFrameStatusAlerts) {
  ApiEnv env;
  env.signIn();  // a 401 to a signed-in user asks to log in again
  auto r = std::make_shared<Recorder>();
  env.route("POST", "/likes/1.json",
            ApiEnv::Json(401, R"({"success": false, "data": {"like_volume": 7}})"));
  env.route("DELETE", "/follows/9.json", ApiEnv::Json(500, R"({"success": true})"));
  env.route("POST", "/reports.json", ApiEnv::Json(404, R"({"success": false})"));
  Like(r, 1, 20);
  Follow(r, "9", false);
  Report(r, 1);
  env.loop.runFor(1);
  // The body still decides the callback.
  EXPECT_EQ(r->calls, (std::vector<std::string>{"like:7", "followed", "failed"}));
  EXPECT_TRUE(ReloginAlertView::Instance()->isRendered);
  // One alert per request, expected in the order the requests were started: relogin for the like,
  // then one each for the unfollow and the report.
  ASSERT_EQ(env.shown.size(), 3u);
  EXPECT_EQ(env.shown[0].message, platform::LocalizedString("Relogin"));
  // Indices 1 and 2 are the 500 and 404 answers. Both carry the lower-case title "error", not the
  // "Error" of a missing reply.
  for (int i : {1, 2}) {
    EXPECT_EQ(env.shown[i].title, "error");
    EXPECT_EQ(env.shown[i].message, platform::LocalizedString("InvalidRequest"));
  }
}

}  // namespace
