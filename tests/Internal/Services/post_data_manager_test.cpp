/*
 * Tests PostDataManager, the singleton that starts post queries and passes each result to its
 * delegate as an optional list, where no value means failure. A fake transport supplies replies,
 * answered by index so a test can choose which request finishes first. The manual loop is then run
 * to deliver them. TearDown cancels pending requests before resetting both singletons, so no late
 * reply reaches a manager built by another test. Further tests compare the byte-level reply reader
 * with a full JSON parse and check the history database the manager creates.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Location/WayPoint.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/sqlite.h"
#include "Services/Coord2D.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/PostDataManager.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

namespace {

// Keeps every delivered result in arrival order; a nullopt entry is a failed query.
class RecordingScreen : public PostDataManagerDelegate {
 public:
  void responsePostData(const std::optional<JSONDelegate::PostArray>& posts) override {
    answers.push_back(posts);
  }
  std::vector<std::optional<JSONDelegate::PostArray>> answers;
};

class PostDataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::setCurrent(*platform::Settings::fromJSONText(
        nlohmann::json{{"api_base_url", "https://api.tavri.test"}}.dump()));
  }
  void TearDown() override {
    // A connection left unanswered would keep its request alive: end every one.
    while (transport->respond(platform::FakeReply::Failure(platform::kURLErrorCancelled))) {
    }
    loop.runFor(0.1);
    PostDataManager::resetInstance();
    UserDataManager::resetInstance();
    platform::SetTransport(nullptr);
    platform::Settings::resetCurrent();
  }
  // Responds to the request at that index among those pending, without running the loop; callers
  // run it to deliver the reply.
  void answer(std::size_t index, int status, const std::string& body) {
    ASSERT_TRUE(transport->respond(index, platform::FakeReply::Text(status, body)));
  }

  testing_support::AppEnv env;
  testing_support::ManualLoop& loop = env.loop;
  std::shared_ptr<platform::FakeTransport> transport = platform::FakeTransport::Install();
  std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
};

TEST_F(PostDataManagerTest, EveryRequestAnswersTheDelegateInTheOrderRepliesEnd) {
  auto manager = PostDataManager::Instance();
  manager->delegate = screen;
  manager->requestCoord(std::make_shared<Coord2D>(platform::Coordinate{35.6812, 139.7671}), 0.001f);
  manager->requestCoord(std::make_shared<Coord2D>(platform::Coordinate{1, 2}), 0.5f);
  ASSERT_EQ(transport->pendingCount(), 2u);
  // The second request is answered first, so its post "b" must be the first answer.
  answer(1, 200, R"({"success": true, "data": [{"id": "b"}]})");
  loop.runFor(0.1);
  answer(0, 200, R"({"success": true, "data": []})");
  loop.runFor(0.1);
  ASSERT_EQ(screen->answers.size(), 2u);
  ASSERT_TRUE(screen->answers[0] && screen->answers[1]);
  EXPECT_EQ(*screen->answers[0]->at(0)->dataID, nlohmann::json("b"));
  EXPECT_TRUE(screen->answers[1]->empty());  // an empty list, not a failure
}

TEST_F(PostDataManagerTest, FailedQueryAnswersNull) {
  auto manager = PostDataManager::Instance();
  manager->delegate = screen;
  manager->requestCoord(std::make_shared<Coord2D>(), 0.001f);
  // A reply marked unsuccessful arrives as no value, not as an empty list.
  answer(0, 200, R"({"success": false})");
  loop.runFor(0.1);
  ASSERT_EQ(screen->answers.size(), 1u);
  EXPECT_FALSE(screen->answers[0]);
}

TEST_F(PostDataManagerTest, TrailRequestTakesTheSameRoad) {
  auto manager = PostDataManager::Instance();
  manager->delegate = screen;
  manager->requestBefore(1400000000.0,
                         std::make_shared<WayPoint>());  // no positions: fails at once
  // The failure is delivered at once, with no loop turn and no request sent.
  ASSERT_EQ(screen->answers.size(), 1u);
  EXPECT_FALSE(screen->answers[0]);
  auto trail = std::make_shared<WayPoint>();
  trail->addLocation(std::make_shared<Coord2D>(platform::Coordinate{35, 139}));
  manager->requestBefore(1400000000.5, trail);
  // The manager records the time of its latest trail query.
  EXPECT_EQ(manager->timeRequestedBefore, 1400000000.5);
  answer(0, 200, R"({"success": true, "data": [{"id": 1}, {"id": 2}]})");
  loop.runFor(0.1);
  ASSERT_EQ(screen->answers.size(), 2u);
  EXPECT_EQ(screen->answers[1]->size(), 2u);
}

// For each text, the byte-level reader must give the same posts as parsing the whole reply and
// reading its "data" member. The texts include repeated "data" keys, "data" nested under another
// key, a top-level array and truncated text. Parsing with exceptions off turns the truncated text
// into a discarded value, so its expected list is empty.
TEST(PostListFromReplyTest, ReadsTheSamePostsAsTheParsedReply) {
  testing_support::ManualLoop loop;
  const char* replies[] = {
      R"({"success": true, "data": [{"id": 1, "user": {"id": "u", "followers": [{"id": 2}]},
          "tags": [{"id": 3}], "likes": [{"volume": 9}]}, 5, null, [1, {"id": 9}], "x", {"id": 2}]})",
      R"({"success": true, "data": []})",
      R"({"success": true, "data": {"id": 1}})",
      R"({"success": true, "data": null})",
      R"({"success": true})",
      R"({"data": [{"id": "old"}], "success": true, "data": [{"id": "new"}]})",
      R"({"data": [{"id": "old"}], "data": {"id": "new"}})",
      R"({"meta": {"data": [{"id": 1}]}, "data": [{"id": 2}]})",
      R"([{"data": [{"id": 1}]}])",
      R"({"success": true, "data": [{"id": 1})",
  };
  for (const char* text : replies) {
    SCOPED_TRACE(text);
    const std::string body(text);
    const platform::Bytes bytes(body.begin(), body.end());
    JSONDelegate::PostArray expected;
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("data"))
      expected = NETMessageGet::makePostDataArray(parsed["data"]);
    auto posts = NETMessageGet::makePostDataArrayFromReply(bytes);
    ASSERT_EQ(posts.size(), expected.size());
    for (std::size_t i = 0; i < posts.size(); ++i) {
      // A few fields per post are compared, which reach into the nested user, follower, tag and
      // like data.
      EXPECT_EQ(*posts[i]->dataID, *expected[i]->dataID);
      EXPECT_EQ(posts[i]->isFollow, expected[i]->isFollow);
      EXPECT_EQ(posts[i]->cat_flag, expected[i]->cat_flag);
      EXPECT_EQ(posts[i]->volumeMine, expected[i]->volumeMine);
      EXPECT_EQ(posts[i]->userID == nullptr, expected[i]->userID == nullptr);
    }
  }
}

TEST_F(PostDataManagerTest, HistoryDatabaseHasItsTableAndNoRowsAcrossLaunches) {
  // Creating, dropping and creating the manager again stands for two launches. The table must then
  // exist exactly once and hold no rows.
  PostDataManager::Instance();
  PostDataManager::resetInstance();
  PostDataManager::Instance();
  platform::DatabaseQueue db(platform::Paths::current()->documentsFile("ZentuHistory.db"));
  int tables = -1, rows = -1;
  db.inDatabase([&](platform::Database& d) {
    auto t = d.executeQuery(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='ZentuData'");
    if (t.next()) tables = t.integer(0);
    auto r = d.executeQuery("SELECT COUNT(*) FROM ZentuData");
    if (r.next()) rows = r.integer(0);
  });
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(rows, 0);
}

TEST_F(PostDataManagerTest, WorksWithoutItsDatabase) {
  // Opening any database fails while fault is alive, yet the manager must still deliver replies.
  platform::ScopedSqlFault fault(platform::SqlFault::CannotOpen);
  auto manager = PostDataManager::Instance();
  manager->delegate = screen;
  manager->requestCoord(std::make_shared<Coord2D>(), 0.001f);
  answer(0, 200, R"({"success": true, "data": [{"id": 1}]})");
  loop.runFor(0.1);
  ASSERT_EQ(screen->answers.size(), 1u);
  EXPECT_EQ(screen->answers[0]->size(), 1u);
}

}  // namespace
