// Posting and deleting posts and comments, and reading a post's comments page by page.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "Location/MyLocation.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/location/location_manager.h"
#include "Services/CommentData.h"
#include "Services/NETCommentDelete.h"
#include "Services/NETCommentPost.h"
#include "Services/NETGetComment.h"
#include "Services/NETMessageDelete.h"
#include "Services/NETMessagePost.h"
#include "Services/PostData.h"
#include "Services/PostDataResult.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserData.h"
#include "support/api_env.h"
#include "request_rows.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

// The no-connection text: a new post with no reply passes it to the delegate, while the other
// kinds show it in an "Error" alert.
constexpr const char* kNoConnection = "Could not connect to the server.";

// The delegate for both post and comment-page requests. It logs each callback as a short string,
// in order, so a test can compare the whole sequence at once. `result` and `page` keep the last
// payload received.
struct Recorder : NETZentuPostDelegate, NETGetCommentDelegate {
  std::vector<std::string> calls;
  std::shared_ptr<PostDataResult> result;
  PostData::CommentPage page;
  // An optional hook that runs once, right after the next comment page is recorded.
  std::function<void()> onComments;

  void donePost(const std::shared_ptr<PostDataResult>& r) override {
    result = r;
    calls.push_back("done");
  }
  void errorPost(const std::string& message) override { calls.push_back("error:" + message); }
  void doneGetComment(const PostData::CommentPage& comments) override {
    page = comments;
    calls.push_back("comments:" + std::to_string(comments.size()));
    // std::exchange empties the hook before calling it. A hook that starts another fetch therefore
    // does not fire again on that fetch's reply.
    if (auto next = std::exchange(onComments, nullptr)) next();
  }
  void failedGetComment() override { calls.push_back("failed"); }
};

// The device position the comment requests read; none with nullopt.
class DevicePosition {
 public:
  // Clears the location singleton and installs the given position, or none. It then recreates the
  // singleton so it starts from that config. Finally it runs the loop for a hundredth of a second
  // so the position is in place before any request reads it.
  explicit DevicePosition(std::optional<platform::Coordinate> fix, ApiEnv& env) {
    MyLocation::resetInstance();
    platform::DeviceLocationConfig config;
    config.fix = fix;
    platform::LocationManager::setDeviceConfig(config);
    MyLocation::Instance();
    env.loop.runFor(0.01);
  }
  // Undoes both steps so the next test's location singleton starts without this position.
  ~DevicePosition() {
    MyLocation::resetInstance();
    platform::LocationManager::setDeviceConfig({});
  }
};

// A post that carries only an id. The id can be any JSON value, so a test can use a number or a
// text that needs escaping in a URL path.
std::shared_ptr<PostData> PostWithId(const json& id) {
  auto post = std::make_shared<PostData>();
  post->dataID = std::make_shared<json>(id);
  return post;
}

// Passing nullopt leaves a pointer empty rather than pointing at JSON null. The delete-needs-an-id
// checks rely on that.
std::shared_ptr<CommentData> Comment(std::optional<json> parent, std::optional<json> id) {
  auto comment = std::make_shared<CommentData>();
  if (parent) comment->parent_id = std::make_shared<json>(*parent);
  if (id) comment->data_id = std::make_shared<json>(*id);
  return comment;
}

// The category is a bit set: 0b101 selects categories 1 and 3, -1 selects all, and 0 selects none.
// A given twitter id goes out as "twitter-<id>" in sns_id; without one, sns_id is an empty string.
std::shared_ptr<NETMessagePost> NewPost(std::shared_ptr<Recorder> recorder, std::int32_t category,
                                        std::optional<std::string> twitter = std::nullopt) {
  auto post = std::make_shared<NETMessagePost>();
  post->delegate = std::move(recorder);
  // An empty body text and no image; the rows expect image to go out as an empty string.
  post->makePostInterface("", category, 35.6812f, 139.7671f, std::nullopt, "t.jpg", twitter,
                          "v.mp3");
  return post;
}

TEST(PostRequests, EachRequestSendsItsMethodPathAndBody) {
  ApiEnv env;
  DevicePosition position(platform::Coordinate{34.7025, 135.4959}, env);
  auto recorder = std::make_shared<Recorder>();
  // The tags first through last, inclusive; all(1, 18) is the list that category -1 must expand
  // to.
  auto all = [](int first, int last) {
    json tags = json::array();
    for (int n = first; n <= last; ++n) tags.push_back(n);
    return tags;
  };
  // The posts send the position passed to makePostInterface, while the comment sends the device
  // position set above. The two coordinate pairs show which source each request reads.
  const std::vector<RequestRow> rows = {
      {"post to all categories with a Twitter id",
       [&] { NewPost(recorder, -1, "12345")->postToServer(); }, "POST", "/posts/add.json",
       json{{"body", ""},
            {"tag", all(1, 18)},
            {"lat", 35.6812},
            {"lng", 139.7671},
            {"image", ""},
            {"thumb", "t.jpg"},
            {"sns_id", "twitter-12345"},
            {"voice", "v.mp3"}}},
      {"post to categories 1 and 3 without a Twitter id",
       [&] { NewPost(recorder, 0b101)->postToServer(); }, "POST", "/posts/add.json",
       json{{"body", ""},
            {"tag", {1, 3}},
            {"lat", 35.6812},
            {"lng", 139.7671},
            {"image", ""},
            {"thumb", "t.jpg"},
            {"sns_id", ""},
            {"voice", "v.mp3"}}},
      {"delete post 42", [] { std::make_shared<NETMessageDelete>()->deleteSync(json(42)); },
       "DELETE", "/posts/42.json", nullptr},
      {"delete a post whose text id holds a slash",
       [] { std::make_shared<NETMessageDelete>()->deleteSync(json("a/b?c")); }, "DELETE",
       "/posts/a%2Fb%3Fc.json", nullptr},
      {"comment without texts on post 7",
       [] {
         // A parent id but no id of its own, and only a sound URL. The rows expect thumb, image
         // and comment to go out as empty strings.
         auto comment = Comment(json(7), std::nullopt);
         comment->soundURL = "c.mp3";
         NETCommentPost::postToServer(comment);
       },
       "POST", "/comments/7.json",
       json{{"thumb", ""},
            {"image", ""},
            {"comment", ""},
            {"voice", "c.mp3"},
            {"lat", 34.7025},
            {"lng", 135.4959}}},
      {"delete comment 9",
       [] { std::make_shared<NETCommentDelete>()->onDelete(Comment(json(7), json(9))); }, "DELETE",
       "/comments/9.json", nullptr},
      {"first comment page of post 7",
       [&] { std::make_shared<NETGetComment>()->requestComment(PostWithId(7), 0, recorder); },
       "GET", "/comments/7.json?limit=100&page=1", nullptr},
      {"third comment page of post \"p 7\"",
       [&] { std::make_shared<NETGetComment>()->requestComment(PostWithId("p 7"), 2, recorder); },
       "GET", "/comments/p%207.json?limit=100&page=3", nullptr},
  };
  // The comment-page rows are never answered here, so their connections are still open when the
  // checks end.
  ExpectRequestRows(env, rows);
  EndPending(env);
}

TEST(PostRequests, NewPostKeepsTheSinglePrecisionPositionAndRefusesNoCategory) {
  ApiEnv env;
  auto recorder = std::make_shared<Recorder>();
  auto post = std::make_shared<NETMessagePost>();
  post->delegate = recorder;
  // The caller narrows the position to single precision; it goes out as that float.
  post->makePostInterface("hi", -1, static_cast<float>(35.123456789),
                          static_cast<float>(-120.987654321), std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
  // Each coordinate is stored as the float's shortest decimal (35.123455), not as the float's
  // exact binary value widened to double. That decimal narrows back to the same float.
  json body = post->makeBody();
  EXPECT_EQ(body["lat"].get<double>(), 35.123455);
  EXPECT_EQ(static_cast<float>(body["lat"].get<double>()), static_cast<float>(35.123456789));
  EXPECT_EQ(body["lng"].get<double>(), -120.987656);

  // Category 0 selects nothing, so the delegate gets an error at once and no request reaches the
  // transport.
  auto none = NewPost(recorder, 0);
  none->postToServer();
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"error:カテゴリが選択されていません"});
  EXPECT_TRUE(env.requests().empty());
}

// Each request against the four outcomes of a call: a reply that says success, one that says
// "success": false, one that is not JSON, and no reply at all.
enum class Reply { Success, Refused, NotJSON, NoReply };

// `result` joins, in order: the run's return, each delegate call, the post result's id and share
// URL, and each comment as text@parent. One string then shows the whole answer. `alerts` holds
// each shown alert as title/message.
struct Outcome {
  std::string result;
  std::vector<std::string> alerts;
};

// Runs one request kind against one reply in a fresh environment with no device position.
Outcome RunOnce(const std::string& kind, Reply reply) {
  ApiEnv env;
  DevicePosition position(std::nullopt, env);
  auto recorder = std::make_shared<Recorder>();
  struct Kind {
    std::string method, path, successBody;
    std::function<std::string()> run;
  };
  // "post" and "comments" answer through the delegate after the loop runs, so their run returns an
  // empty string. The three other kinds are synchronous and return their bool as "true" or
  // "false".
  const std::map<std::string, Kind> kinds = {
      {"post",
       {"POST", "/posts/add.json",
        R"({"success": true, "data": {"id": 55, "post_url": "https://tavri.test/p/55"}})",
        [&] {
          NewPost(recorder, -1)->postToServer();
          env.loop.runFor(1);
          return std::string();
        }}},
      {"comments",
       {"GET", "/comments/7.json",
        R"({"success": true, "data": [{"id": 1, "comment": "a"}, {"id": 2, "comment": 12}]})",
        [&] {
          std::make_shared<NETGetComment>()->requestComment(PostWithId(7), 0, recorder);
          env.loop.runFor(1);
          return std::string();
        }}},
      {"delete post",
       {"DELETE", "/posts/42.json", R"({"success": true})",
        [] { return std::make_shared<NETMessageDelete>()->deleteSync(42) ? "true" : "false"; }}},
      {"comment",
       {"POST", "/comments/7.json", R"({"success": true, "data": {"id": 3}})",
        [] {
          auto comment = Comment(json(7), std::nullopt);
          return NETCommentPost::postToServer(comment) ? "true" : "false";
        }}},
      {"delete comment",
       {"DELETE", "/comments/3.json", R"({"success": true})",
        [] {
          return std::make_shared<NETCommentDelete>()->onDelete(Comment(json(7), json(3)))
                     ? "true"
                     : "false";
        }}},
  };
  const Kind& k = kinds.at(kind);
  switch (reply) {
    case Reply::Success:
      env.route(k.method, k.path, ApiEnv::Json(200, k.successBody));
      break;
    case Reply::Refused:
      // The refusal still carries a data object with an id, so a request that ignored "success"
      // would look successful.
      env.route(k.method, k.path, ApiEnv::Json(200, R"({"success": false, "data": {"id": 1}})"));
      break;
    case Reply::NotJSON:
      // Status 200 with an HTML body, so only the JSON parse can fail.
      env.route(k.method, k.path, platform::FakeReply::Text(200, "<html>busy</html>", "text/html"));
      break;
    case Reply::NoReply:
      env.route(k.method, k.path, ApiEnv::NoReply());
      break;
  }
  Outcome out;
  out.result = k.run();
  for (const auto& c : recorder->calls) out.result += c;
  if (recorder->result) {
    // An absent share URL shows as "-".
    out.result +=
        "|" + recorder->result->dataID->dump() + "|" + recorder->result->shareURL.value_or("-");
  }
  // The page reader copies the post's id into each comment's parent_id. The second comment's
  // numeric 12 comes back as the text "12", as the row "|a@7|12@7" expects.
  for (const auto& c : recorder->page)
    out.result +=
        "|" + c->comment.value_or("-") + "@" + (c->parent_id ? c->parent_id->dump() : "-");
  for (const auto& a : env.shown) out.alerts.push_back(a.title + "/" + a.message);
  return out;
}

TEST(PostRequests, AnswersForSuccessRefusalNonJSONAndNoReply) {
  const std::string failedSend = "error:" + platform::LocalizedString("FailedSendMessage");
  const std::vector<std::string> none;
  const std::vector<std::string> errorAlert = {std::string("Error/") + kNoConnection};
  struct Row {
    std::string kind;
    Reply reply;
    std::string result;
    std::vector<std::string> alerts;
  };
  // In every kind, a refusal and a non-JSON reply give the same answer. No reply differs by kind:
  // the post reports it to the delegate without an alert, the comment page calls neither delegate
  // method but shows the alert, and the synchronous kinds return false and show the alert.
  const std::vector<Row> rows = {
      {"post", Reply::Success, "done|55|https://tavri.test/p/55", none},
      {"post", Reply::Refused, failedSend, none},
      {"post", Reply::NotJSON, failedSend, none},
      // The failure's own text goes to the delegate, without the frame's alert.
      {"post", Reply::NoReply, std::string("error:") + kNoConnection, none},
      {"comments", Reply::Success, "comments:2|a@7|12@7", none},
      {"comments", Reply::Refused, "failed", none},
      {"comments", Reply::NotJSON, "failed", none},
      {"comments", Reply::NoReply, "", errorAlert},
      {"delete post", Reply::Success, "true", none},
      {"delete post", Reply::Refused, "false", none},
      {"delete post", Reply::NotJSON, "false", none},
      {"delete post", Reply::NoReply, "false", errorAlert},
      {"comment", Reply::Success, "true", none},
      {"comment", Reply::Refused, "false", none},
      {"comment", Reply::NotJSON, "false", none},
      {"comment", Reply::NoReply, "false", errorAlert},
      {"delete comment", Reply::Success, "true", none},
      {"delete comment", Reply::Refused, "false", none},
      {"delete comment", Reply::NotJSON, "false", none},
      {"delete comment", Reply::NoReply, "false", errorAlert},
  };
  for (const auto& row : rows) {
    // The reply appears as its enum position, from 0 for Success to 3 for NoReply.
    SCOPED_TRACE(row.kind + " / reply " + std::to_string(static_cast<int>(row.reply)));
    Outcome out = RunOnce(row.kind, row.reply);
    EXPECT_EQ(out.result, row.result);
    EXPECT_EQ(out.alerts, row.alerts);
  }
}

TEST(PostRequests, HTTPStatusOfThePostAlertsThenTheBodyDecides) {
  ApiEnv env;
  env.signIn();  // a 401 to a signed-in user asks to log in again
  auto recorder = std::make_shared<Recorder>();
  // A 401 refusal, then a 500 whose body says success. Each status brings up an alert, but the
  // body alone decides the delegate call, so the second post is reported done.
  env.routeSequence("POST", "/posts/add.json",
                    {ApiEnv::Json(401, R"({"success": false})"),
                     ApiEnv::Json(500, R"({"success": true, "data": {"id": "p-9"}})")});
  NewPost(recorder, -1)->postToServer();
  env.loop.runFor(1);
  EXPECT_TRUE(ReloginAlertView::Instance()->isRendered);
  NewPost(recorder, -1)->postToServer();
  env.loop.runFor(1);
  ASSERT_EQ(recorder->calls,
            (std::vector<std::string>{"error:" + platform::LocalizedString("FailedSendMessage"),
                                      "done"}));
  EXPECT_EQ(*recorder->result->dataID, json("p-9"));  // the id keeps its JSON type
  // The reply has no post_url, so no share URL is set.
  EXPECT_FALSE(recorder->result->shareURL);
  // The first alert follows the 401. The second belongs to the 500 and carries the invalid-request
  // text.
  ASSERT_EQ(env.shown.size(), 2u);
  EXPECT_EQ(env.shown[1].title, "error");
  EXPECT_EQ(env.shown[1].message, platform::LocalizedString("InvalidRequest"));
}

TEST(PostRequests, CommentPostFillsAbsentTextsAndDeletesNeedAnId) {
  ApiEnv env;
  DevicePosition position(std::nullopt, env);
  env.route("POST", "/comments/7.json", ApiEnv::Json(200, R"({"success": true})"));
  auto comment = Comment(json(7), std::nullopt);
  comment->comment = "hello";
  // Posting fills each absent text of the comment itself with an empty string and leaves the given
  // text as it is.
  EXPECT_TRUE(NETCommentPost::postToServer(comment));
  EXPECT_EQ(comment->thumbURL, "");
  EXPECT_EQ(comment->imageURL, "");
  EXPECT_EQ(comment->soundURL, "");
  EXPECT_EQ(comment->comment, "hello");
  json body = json::parse(ApiEnv::BodyOf(env.requests().back()));
  EXPECT_EQ(body["lat"], 0.0);  // no position known
  EXPECT_EQ(body["lng"], 0.0);

  // A comment just posted has no id yet: it is not deleted by id, and nothing is sent.
  const std::size_t sent = env.requests().size();
  EXPECT_FALSE(std::make_shared<NETCommentDelete>()->onDelete(comment));
  // An id that is JSON null is refused the same way.
  EXPECT_FALSE(std::make_shared<NETMessageDelete>()->deleteSync(json()));
  EXPECT_EQ(env.requests().size(), sent);
  EXPECT_TRUE(env.shown.empty());
}

TEST(PostRequests, CommentPostKeepsTheNewCommentsIdFromTheReply) {
  struct Case {
    const char* reply;
    bool sent;
    std::optional<json> id;
  };
  // Only a non-empty number or text under data.id is kept. A null id, an empty text, an object, a
  // data array and a missing data all leave data_id unset, and "success": false reports the
  // comment as not sent.
  const Case cases[] = {
      {R"({"success": true, "data": {"id": 55, "post_id": 7}})", true, json(55)},
      {R"({"success": true, "data": {"id": "c-9"}})", true, json("c-9")},
      {R"({"success": true})", true, std::nullopt},
      {R"({"success": true, "data": {"id": null}})", true, std::nullopt},
      {R"({"success": true, "data": {"id": ""}})", true, std::nullopt},
      {R"({"success": true, "data": {"id": {"n": 1}}})", true, std::nullopt},
      {R"({"success": true, "data": [55]})", true, std::nullopt},
      {R"({"success": false, "data": {"id": 55}})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ApiEnv env;
    DevicePosition position(std::nullopt, env);
    env.route("POST", "/comments/7.json", ApiEnv::Json(200, c.reply));
    auto comment = Comment(json(7), std::nullopt);
    comment->soundURL = "c.mp3";
    EXPECT_EQ(NETCommentPost::postToServer(comment), c.sent);
    if (c.id) {
      ASSERT_TRUE(comment->data_id);
      EXPECT_EQ(*comment->data_id, *c.id);  // the id keeps its JSON type
    } else {
      EXPECT_FALSE(comment->data_id);
    }
  }
}

TEST(PostRequests, CommentPagesSkipWrongShapesAndCopyThePostId) {
  ApiEnv env;
  auto recorder = std::make_shared<Recorder>();
  // The first reply's data is an object, not a list, and yields an empty page. In the second list,
  // every item that is not an object is dropped, leaving the comments with ids 1 and 2.
  env.routeSequence(
      "GET", "/comments/7.json",
      {ApiEnv::Json(200, R"({"success": true, "data": {"id": 1}})"),
       ApiEnv::Json(200, R"({"success": true, "data": [{"id": 1}, 5, "x", null, {"id": 2}]})")});
  // A text id, so the copied parent_id must stay a JSON text.
  auto post = PostWithId("7");
  auto getter = std::make_shared<NETGetComment>();
  getter->requestComment(post, 0, recorder);
  env.loop.runFor(1);
  getter->requestComment(post, 1, recorder);
  env.loop.runFor(1);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"comments:0", "comments:2"}));
  ASSERT_EQ(recorder->page.size(), 2u);
  EXPECT_EQ(*recorder->page[1]->data_id, json(2));
  EXPECT_EQ(*recorder->page[1]->parent_id, json("7"));
  *post->dataID = json("8");
  EXPECT_EQ(*recorder->page[1]->parent_id, json("7")) << "each comment holds its own copy";
}

TEST(PostRequests, CommentFetchCancelsAndRestarts) {
  ApiEnv env;
  auto recorder = std::make_shared<Recorder>();
  auto post = PostWithId(7);
  auto getter = std::make_shared<NETGetComment>();

  // Cancelled: the reply never reaches the delegate, and the delegate is let go.
  getter->requestComment(post, 0, recorder);
  // Cancelling drops the pending connection and releases the delegate before any reply.
  getter->cancel();
  EXPECT_FALSE(getter->delegate);
  EXPECT_EQ(env.transport->pendingCount(), 0u);
  EXPECT_EQ(env.transport->cancelledCount(), 1u);

  // A new page while one is under way replaces it.
  getter->requestComment(post, 0, recorder);
  // The page index starts at 0 and goes out as page=index+1. The request for index 1 cancels the
  // one for index 0, so only page=2 is left pending.
  getter->requestComment(post, 1, recorder);
  ASSERT_EQ(env.transport->pendingCount(), 1u);
  EXPECT_EQ(env.transport->pendingRequests()[0].url,
            std::string(ApiEnv::kBaseURL) + "/comments/7.json?limit=100&page=2");

  // The delegate asks for the next page from its callback (as the comment cell does); that fetch
  // can still be cancelled.
  recorder->onComments = [&] { getter->requestComment(post, 2, recorder); };
  // A single empty object still counts as one comment.
  ASSERT_TRUE(env.transport->respond(ApiEnv::Json(200, R"({"success": true, "data": [{}]})")));
  env.loop.runFor(1);
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"comments:1"});
  ASSERT_EQ(env.transport->pendingCount(), 1u);
  EXPECT_EQ(env.transport->pendingRequests()[0].url,
            std::string(ApiEnv::kBaseURL) + "/comments/7.json?limit=100&page=3");
  // Once cancelled, the page-3 reply never arrives: calls keeps only its first entry, and no alert
  // is shown.
  getter->cancel();
  EXPECT_EQ(env.transport->pendingCount(), 0u);
  env.loop.runFor(1);
  EXPECT_EQ(recorder->calls.size(), 1u);
  EXPECT_TRUE(env.shown.empty());
}

}  // namespace
