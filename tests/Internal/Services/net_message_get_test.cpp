/*
 * Exercises NETMessageGet against a fake transport. Each test starts a query, answers the pending
 * request with a scripted reply or failure, then turns the manual loop so the reply is delivered.
 * It then checks what a recording JSONDelegate heard. Before each test the fixture installs
 * settings holding the API base URL and clears the user's category mask, which point queries read
 * to build their tag list. Requests are checked through the transport's record of URLs, methods,
 * timeouts and bodies, and replies by the order and kind of callbacks. TearDown cancels anything
 * still pending, because an open connection keeps its query object alive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "Location/WayPoint.h"
#include "Platform/base/crypto.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/settings.h"
#include "Platform/ui/alert_view.h"
#include "Services/Coord2D.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

using nlohmann::json;

namespace {

constexpr const char* kBase = "https://api.tavri.test";

// Records every callback as a short label in calls and keeps the posts or bytes it was last given.
// implementedCallbacks reports the bit mask passed at construction, and that mask decides which
// done callback a query may call.
class RecordingDelegate : public JSONDelegate {
 public:
  explicit RecordingDelegate(unsigned implemented = 0) : implemented_(implemented) {}
  unsigned implementedCallbacks() const override { return implemented_; }
  void failedAccess() override { calls.push_back("failedAccess"); }
  void doneOneParseJSON(const PostArray& p) override {
    calls.push_back("done");
    posts = p;
  }
  // The label carries hasNext, so tests can compare the whole call list, e.g. "paged:next" or
  // "paged:last".
  void doneOneParseJSON_has_next_page(const PostArray& p, bool hasNext) override {
    calls.push_back(hasNext ? "paged:next" : "paged:last");
    posts = p;
  }
  void doneOneParseJSON_timeBefore(const platform::Bytes& bytes, double time) override {
    calls.push_back("raw");
    raw = std::string(bytes.begin(), bytes.end());
    timeBefore = time;
  }
  std::vector<std::string> calls;
  PostArray posts;
  std::string raw;
  // -1 shows that the raw callback never ran.
  double timeBefore = -1;

 private:
  unsigned implemented_;
};

class NETMessageGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::setCurrent(
        *platform::Settings::fromJSONText(json{{"api_base_url", kBase}}.dump()));
    UserDataManager::Instance()->mineData()->userData->category = 0;
  }
  void TearDown() override {
    // A connection left unanswered would keep its request alive: end every one.
    while (transport->respond(platform::FakeReply::Failure(platform::kURLErrorCancelled))) {
    }
    // Runs the loop so the cancellation replies reach their delegates before the transport is
    // removed.
    loop.runFor(0.1);
    platform::SetTransport(nullptr);
    platform::Settings::resetCurrent();
    // Clears the category again so a value set by one test does not carry into the next.
    UserDataManager::Instance()->mineData()->userData->category = 0;
  }
  // Returns empty when nothing was sent, so a missing request shows up as a URL mismatch.
  std::string lastURL() const {
    auto r = transport->lastRequest();
    return r ? r->url : "";
  }
  // Answers the one pending request and lets the reply arrive.
  void answer(int status, const std::string& body) {
    ASSERT_TRUE(transport->respond(platform::FakeReply::Text(status, body)));
    loop.runFor(0.1);
  }

  // env is declared first, so its loop exists before the reference below is bound and the
  // transport is installed.
  testing_support::AppEnv env;
  testing_support::ManualLoop& loop = env.loop;
  std::shared_ptr<platform::FakeTransport> transport = platform::FakeTransport::Install();
};

TEST_F(NETMessageGetTest, QueriesAskForTheRightPathsAndNumbers) {
  auto delegate = std::make_shared<RecordingDelegate>();
  // The page argument counts from zero: page 0 is sent as page=1, and page 2 below as page=3.
  std::make_shared<NETMessageGet>()->doAccessUserLimit(json(25), 0, 100, delegate);
  EXPECT_EQ(lastURL(), std::string(kBase) + "/posts.json?user=25&limit=100&page=1");

  std::make_shared<NETMessageGet>()->doAccessUserLimit(json("a b&c=/"), 2, 30, delegate);
  // The user value is percent-encoded, so a space, &, = or / cannot change the query string's
  // structure.
  EXPECT_EQ(lastURL(), std::string(kBase) + "/posts.json?user=a%20b%26c%3D%2F&limit=30&page=3");

  UserDataManager::Instance()->mineData()->userData->category = 0x3;  // categories 1 and 2
  auto point = std::make_shared<NETMessageGet>();
  point->delegate = delegate;
  // Coordinates are printed from the float values with six decimals, which is why 35.6812f appears
  // as 35.681198.
  point->doAccess(35.6812f, 139.7671f, 0.001f);
  EXPECT_EQ(lastURL(),
            std::string(kBase) +
                "/posts.json?lat=35.681198&lng=139.767105&range=0.001000&tag=1_2&page=1");
  // A point query stays on page 0 and keeps the latitude it was given.
  EXPECT_EQ(point->page, 0);
  EXPECT_EQ(point->latitude, 35.6812f);

  UserDataManager::Instance()->mineData()->userData->category = 0;  // none chosen: all 18
  auto south = std::make_shared<NETMessageGet>();
  south->delegate = delegate;
  south->doAccess(-33.8688f, 151.2093f, 0.05f);
  EXPECT_EQ(lastURL(), std::string(kBase) +
                           "/posts.json?lat=-33.868801&lng=151.209305&range=0.050000&tag=1_2_3_4_5_"
                           "6_7_8_9_10_11_12_13_14_15_16_17_18&page=1");

  auto trail = std::make_shared<WayPoint>();
  trail->addLocation(std::make_shared<Coord2D>(platform::Coordinate{35.6812, 139.7671}));
  trail->addLocation(std::make_shared<Coord2D>(platform::Coordinate{35.69, 139.7}));
  auto before = std::make_shared<NETMessageGet>();
  before->delegate = delegate;
  // A trail query sends the time as before= and a fixed limit of 30. The trail's positions go as a
  // Base64-encoded list of [lat,lng] pairs with six decimals.
  before->doAccess(12.5, trail);
  EXPECT_EQ(lastURL(),
            std::string(kBase) + "/posts.json?before=12.500000&limit=30&latlng=" +
                platform::Base64Encode("[[35.681200,139.767100],[35.690000,139.700000]]"));
  EXPECT_EQ(before->timeBefore, 12.5);

  std::make_shared<NETMessageGet>()->requestDetail(json(812), delegate);
  EXPECT_EQ(lastURL(), std::string(kBase) + "/posts/812.json");
  // The detail id is encoded as one path segment, so "../x?y" can neither climb the path nor start
  // a query string.
  std::make_shared<NETMessageGet>()->requestDetail(json("../x?y"), delegate);
  EXPECT_EQ(lastURL(), std::string(kBase) + "/posts/..%2Fx%3Fy.json");

  // Every kind of query is a GET with a 30 second timeout and an empty body.
  for (const auto& r : transport->requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.timeoutInterval, 30.0);
    EXPECT_TRUE(r.body.empty());
  }
  // No reply was given, so no callback may have run yet.
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(NETMessageGetTest, TrailWithoutPositionsFailsWithoutARequest) {
  auto delegate = std::make_shared<RecordingDelegate>(JSONDelegate::kDoneOneParseJSONTimeBefore);
  // A null trail and a trail with no coordinate store both count as having no positions.
  for (auto trail : {std::shared_ptr<WayPoint>(), std::make_shared<WayPoint>()}) {
    auto request = std::make_shared<NETMessageGet>();
    request->delegate = delegate;
    request->doAccess(100.0, trail);
  }
  auto empty = std::make_shared<WayPoint>();
  // A coordinate store that exists but holds nothing is rejected the same way.
  empty->_coord.emplace();
  auto request = std::make_shared<NETMessageGet>();
  request->delegate = delegate;
  request->doAccess(100.0, empty);
  // Each of the three calls failedAccess at once, and no request is ever made.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>(3, "failedAccess")));
  EXPECT_TRUE(transport->requests().empty());
}

// One reply scenario: the callbacks the delegate implements, whether a detail or a user query is
// made, the reply's status and body, and the expected call labels and post count.
struct ReplyCase {
  const char* name;
  unsigned implemented;
  bool detail;
  int status;
  const char* body;
  std::vector<std::string> calls;
  std::size_t posts;
};

class NETMessageGetReplyTest : public NETMessageGetTest,
                               public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(NETMessageGetReplyTest, AnswersTheFirstImplementedCallback) {
  const ReplyCase& c = GetParam();
  auto delegate = std::make_shared<RecordingDelegate>(c.implemented);
  {
    // The running connection keeps the request alive.
    auto request = std::make_shared<NETMessageGet>();
    if (c.detail) {
      request->requestDetail(json(7), delegate);
    } else {
      request->doAccessUserLimit(json(7), 0, 30, delegate);
    }
  }
  answer(c.status, c.body);
  EXPECT_EQ(delegate->calls, c.calls);
  EXPECT_EQ(delegate->posts.size(), c.posts);
}

constexpr unsigned kPlain = JSONDelegate::kDoneOneParseJSON;
constexpr unsigned kPaged = JSONDelegate::kDoneOneParseJSONHasNextPage;
constexpr unsigned kRaw = JSONDelegate::kDoneOneParseJSONTimeBefore;
// Of the five data entries only two are objects, so the list callbacks receive two posts. The
// pagination block reports a next page.
const char* kList = R"({"success": true, "data": [{"id": 1}, 5, "x", null, {"id": 2}],
                        "pagination": {"has_next_page": true}})";

// The cases fix the order of preference: paged over plain over raw. An unsuccessful, non-JSON or
// non-200 reply gives failedAccess whatever is implemented. The raw callback leaves posts empty
// because it receives only bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, NETMessageGetReplyTest,
    ::testing::Values(
        ReplyCase{"paged skips non-objects", kPaged, false, 200, kList, {"paged:next"}, 2},
        ReplyCase{"no pagination is the last page",
                  kPaged,
                  false,
                  200,
                  R"({"success": true, "data": [{"id": 1}]})",
                  {"paged:last"},
                  1},
        ReplyCase{"paged wins over plain and raw",
                  kPaged | kPlain | kRaw,
                  false,
                  200,
                  kList,
                  {"paged:next"},
                  2},
        ReplyCase{"plain wins over raw", kPlain | kRaw, false, 200, kList, {"done"}, 2},
        ReplyCase{"raw alone", kRaw, false, 200, kList, {"raw"}, 0},
        ReplyCase{"nothing implemented hears nothing", 0, false, 200, kList, {}, 0},
        ReplyCase{"success false",
                  kPaged,
                  false,
                  200,
                  R"({"success": false, "data": []})",
                  {"failedAccess"},
                  0},
        ReplyCase{"success missing", kPlain, false, 200, R"({"data": []})", {"failedAccess"}, 0},
        ReplyCase{"not JSON", kPlain, false, 200, "<html>", {"failedAccess"}, 0},
        ReplyCase{"not found", kPlain, false, 404, R"({"success": false})", {"failedAccess"}, 0},
        ReplyCase{"data not a list",
                  kPlain,
                  false,
                  200,
                  R"({"success": true, "data": {"id": 1}})",
                  {"done"},
                  0},
        ReplyCase{"detail gives one post",
                  kPlain,
                  true,
                  200,
                  R"({"success": true, "data": {"id": 7, "body": "b"}})",
                  {"done"},
                  1},
        ReplyCase{"detail without data still gives one post",
                  kPlain,
                  true,
                  200,
                  R"({"success": true})",
                  {"done"},
                  1}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and underscores, so every other
      // character becomes '_', e.g. "success false" becomes "success_false".
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(NETMessageGetTest, DetailPostAndRawReplyCarryTheirContent) {
  auto detail = std::make_shared<RecordingDelegate>(kPlain);
  // With no data in the reply, the detail still yields one post, whose id and text stay unset.
  std::make_shared<NETMessageGet>()->requestDetail(json("p1"), detail);
  answer(200, R"({"success": true})");
  ASSERT_EQ(detail->posts.size(), 1u);
  EXPECT_FALSE(detail->posts[0]->dataID);
  EXPECT_FALSE(detail->posts[0]->comment);

  auto raw = std::make_shared<RecordingDelegate>(kRaw);
  auto trail = std::make_shared<WayPoint>();
  trail->addLocation(std::make_shared<Coord2D>());
  auto request = std::make_shared<NETMessageGet>();
  request->delegate = raw;
  request->doAccess(1400000000.25, trail);
  // Dropping the only outside reference does not stop the reply, because the running connection
  // keeps the query alive until it answers.
  request.reset();
  const std::string body = R"({"success": true, "data": [{"id": 3}]})";
  answer(200, body);
  // The raw callback gets the body bytes unchanged, along with the time the query was started
  // with.
  EXPECT_EQ(raw->raw, body);
  EXPECT_EQ(raw->timeBefore, 1400000000.25);
}

// A reply too large to read on the main thread is read beside it and answers the same way.
TEST_F(NETMessageGetTest, ALargeReplyIsReadOffTheMainThread) {
  json posts = json::array();
  // 1100 posts with 1000-character bodies make the reply larger than a megabyte. The assertion
  // below confirms it passes the threshold, so the off-thread path is the one tested.
  for (int i = 0; i < 1100; ++i) posts.push_back({{"id", i}, {"body", std::string(1000, 'b')}});
  const json reply = {
      {"success", true}, {"data", posts}, {"pagination", {{"has_next_page", true}}}};
  ASSERT_GT(reply.dump().size(), NETMessageGet::kParseOnMainThreadBytes);
  auto delegate = std::make_shared<RecordingDelegate>(kPaged);
  std::make_shared<NETMessageGet>()->doAccessUserLimit(json(7), 0, 30, delegate);
  ASSERT_TRUE(transport->respond(platform::FakeReply::Text(200, reply.dump())));
  // The answer comes from another thread: real time passes while the loop turns.
  for (int i = 0; i < 3000 && delegate->calls.empty(); ++i) {
    loop.runFor(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"paged:next"});
  EXPECT_EQ(delegate->posts.size(), posts.size());
}

TEST_F(NETMessageGetTest, TransportFailureAnswersFailedAccess) {
  // The home map's queries say why they failed; the pages and the detail have messages of their
  // own.
  std::vector<std::string> shown;
  // The observer records every alert shown as "title|message".
  platform::AlertView::setShowObserver(
      [&](platform::AlertView& a) { shown.push_back(a.title() + "|" + a.message()); });
  auto trail = std::make_shared<WayPoint>();
  trail->addLocation(std::make_shared<Coord2D>(platform::Coordinate{35.6812, 139.7671}));
  struct Case {
    const char* name;
    std::function<void(NETMessageGet&, const std::shared_ptr<JSONDelegate>&)> start;
    bool alert;
  };
  // Point and trail queries expect an alert; user and detail queries expect none.
  const Case cases[] = {
      {"point",
       [](NETMessageGet& q, auto& d) {
         q.delegate = d;
         q.doAccess(1.0f, 2.0f, 0.001f);
       },
       true},
      {"trail",
       [&](NETMessageGet& q, auto& d) {
         q.delegate = d;
         q.doAccess(12.5, trail);
       },
       true},
      {"user", [](NETMessageGet& q, auto& d) { q.doAccessUserLimit(json(25), 0, 100, d); }, false},
      {"detail", [](NETMessageGet& q, auto& d) { q.requestDetail(json(812), d); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a cleared alert registry and an empty record, so its alerts can be
    // counted on their own.
    platform::AlertView::resetRegistry();
    shown.clear();
    auto delegate = std::make_shared<RecordingDelegate>(kPlain);
    auto query = std::make_shared<NETMessageGet>();
    c.start(*query, delegate);
    ASSERT_TRUE(transport->respond(platform::FakeReply::Failure(platform::kURLErrorTimedOut)));
    loop.runFor(0.1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"failedAccess"}));
    // After a failure the query no longer holds a connection.
    EXPECT_FALSE(query->connection);
    if (c.alert) {
      ASSERT_EQ(shown.size(), 1u);
      // The title must be exactly "Error", and a non-empty message must follow the separator.
      EXPECT_EQ(shown[0].rfind("Error|", 0), 0u) << shown[0];
      EXPECT_GT(shown[0].size(), std::string("Error|").size()) << "the failure's description";
    } else {
      // shown.front() is evaluated only when the expectation fails, that is, when shown is not
      // empty.
      EXPECT_TRUE(shown.empty()) << shown.front();
    }
  }
  // The same failure told already by a request sent alongside is not told twice.
  shown.clear();
  auto delegate = std::make_shared<RecordingDelegate>(kPlain);
  for (int i = 0; i < 2; ++i) {
    auto point = std::make_shared<NETMessageGet>();
    point->delegate = delegate;
    point->doAccess(1.0f, 2.0f, 0.001f);
  }
  // Both pending requests get the same timeout failure.
  while (transport->respond(platform::FakeReply::Failure(platform::kURLErrorTimedOut))) {
  }
  loop.runFor(0.1);
  // Two failures produce one alert, yet the delegate still hears failedAccess once per query.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"failedAccess", "failedAccess"}));
  // Leaves no registry entries and no observer for later tests.
  platform::AlertView::resetRegistry();
  platform::AlertView::setShowObserver(nullptr);
}

}  // namespace
