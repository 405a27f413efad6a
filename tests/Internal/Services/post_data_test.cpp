/*
 * Tests how PostData, CommentData and PostDataResult read server JSON. PostData moves each post's
 * position by a small random offset, so ScriptedRandom swaps in a scripted sequence of draws and
 * counts them, letting tests predict positions exactly. Other tests check field-by-field reading
 * and the category bit mask built from tag ids. They also check which fields stay unset on empty,
 * null or wrong-shaped values, and how comments are added to a post's comment pages.
 */
#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "Services/CommentData.h"
#include "Services/Coord2D.h"
#include "Services/PostData.h"
#include "Services/PostDataResult.h"
#include "Services/UserData.h"
#include "support/manual_loop.h"

using nlohmann::json;

namespace {

// Replaces the random source with a script for the life of a test; records how many were drawn.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::deque<int> values) : values_(std::move(values)) {
    PostData::setRandomSource([this] {
      ++drawn;
      // Once the script runs out it returns 50, whose offset is 50 % 100 - 50 = 0, so unscripted
      // draws leave positions unmoved.
      if (values_.empty()) return 50;
      int v = values_.front();
      values_.pop_front();
      return v;
    });
  }
  // Restores the default source so later tests draw real random values.
  ~ScriptedRandom() { PostData::resetRandomSource(); }
  int drawn = 0;

 private:
  std::deque<int> values_;
};

// The offset of a draw, computed as the model must: in single precision, then widened.
double offset(int r) { return static_cast<double>(static_cast<float>(r % 100 - 50) / 200000.0f); }

class PostDataTest : public ::testing::Test {
 protected:
  // got_date follows this clock's wall time, as the full-post test shows by setting it.
  testing_support::ManualLoop loop{1.7e9};
};

TEST_F(PostDataTest, JitterIsSinglePrecisionAndDrawsLatitudeFirst) {
  struct Case {
    int r;
    double base;
    double expected;
  };
  // The offsets (float)(r % 100 - 50) / 200000.0f widened to double.
  const Case cases[] = {
      {0, 35.0, 35.0 + static_cast<double>(-50.0f / 200000.0f)},
      {99, 35.0, 35.0 + static_cast<double>(49.0f / 200000.0f)},
      {50, 35.0, 35.0},
      {150, 35.0, 35.0},
      {1234567, 139.0, 139.0 + static_cast<double>(17.0f / 200000.0f)},
  };
  // These pin the widened float values, so switching the arithmetic to double would change the
  // literals and fail here.
  EXPECT_DOUBLE_EQ(static_cast<double>(-50.0f / 200000.0f), -0.0002500000118743628);
  EXPECT_DOUBLE_EQ(35.0 + static_cast<double>(-50.0f / 200000.0f), 34.999749999988126);
  EXPECT_DOUBLE_EQ(static_cast<double>(49.0f / 200000.0f), 0.00024500000290572643);
  for (const auto& c : cases) {
    // The first draw goes to latitude; the second is 50, so longitude gets no offset. For example,
    // r = 1234567 gives 67 - 50 = 17, and r = 150 gives 0 just as 50 does.
    ScriptedRandom random({c.r, 50});
    auto p = PostData::makePostDataFromJSON(json{{"lat", c.base}, {"lng", 10.0}});
    EXPECT_EQ(p->coord->latitude(), c.expected) << "r=" << c.r;
    EXPECT_EQ(p->coord->longitude(), 10.0);
  }
}

TEST_F(PostDataTest, TwoPostsUseFourConsecutiveDraws) {
  // Draws go latitude, then longitude, for each post in turn, so the four values cover two posts.
  ScriptedRandom random({0, 99, 25, 75});
  // A numeric string is read as a number.
  const json obj = {{"lat", "35.0"}, {"lng", 139.0}};
  auto first = PostData::makePostDataFromJSON(obj);
  auto second = PostData::makePostDataFromJSON(obj);
  EXPECT_EQ(random.drawn, 4);
  EXPECT_EQ(first->coord->latitude(), 34.999749999988126);
  EXPECT_EQ(first->coord->longitude(), 139.0 + offset(99));
  EXPECT_EQ(second->coord->latitude(), 35.0 + offset(25));
  EXPECT_EQ(second->coord->longitude(), 139.0 + offset(75));
  // r = 75 gives 25 / 200000 = 0.000125 in double, but the widened float quotient differs, so the
  // double sum must not match.
  EXPECT_NE(second->coord->longitude(), 139.0 + 0.000125);  // not double-precision arithmetic
}

TEST_F(PostDataTest, UnreadableCoordinatesStopTheBlockButNotTheDraws) {
  {
    ScriptedRandom random({0, 0});
    // An unreadable latitude leaves both coordinates at 0 with no offset added, yet both draws are
    // still taken.
    auto p = PostData::makePostDataFromJSON(json{{"lat", "north"}, {"lng", 139.0}, {"body", "x"}});
    EXPECT_EQ(random.drawn, 2);
    EXPECT_EQ(p->coord->latitude(), 0);
    EXPECT_EQ(p->coord->longitude(), 0);
    EXPECT_EQ(p->comment, "x");  // parsing goes on
  }
  {
    ScriptedRandom random({50, 0});
    // Latitude keeps its value, since its draw of 50 adds nothing. Longitude, an array, stays 0
    // even though its draw of 0 would otherwise move it.
    auto p = PostData::makePostDataFromJSON(json{{"lat", 35.0}, {"lng", json::array()}});
    EXPECT_EQ(p->coord->latitude(), 35.0);
    EXPECT_EQ(p->coord->longitude(), 0);
  }
  {
    // Missing keys read as 0 and still move by the offset.
    ScriptedRandom random({0, 99});
    auto p = PostData::makePostDataFromJSON(json::object());
    EXPECT_EQ(p->coord->latitude(), -0.0002500000118743628);
    EXPECT_EQ(p->coord->longitude(), 0.00024500000290572643);
  }
}

TEST_F(PostDataTest, DefaultRandomSourceStaysWithinTheOffsetRange) {
  const json obj = {{"lat", 35.0}, {"lng", 139.0}};
  // The offset is a float: its largest step, float(0.00025), lies 1.2e-11 beyond 0.00025.
  for (int i = 0; i < 50; ++i) {
    // No script is installed, so the default source is used.
    auto p = PostData::makePostDataFromJSON(obj);
    EXPECT_LE(std::abs(p->coord->latitude() - 35.0), 0.00025 + 1e-10);
    EXPECT_LE(std::abs(p->coord->longitude() - 139.0), 0.00025 + 1e-10);
  }
}

TEST_F(PostDataTest, ReadsEveryFieldOfAFullPost) {
  // Both draws are 50, so the position is read unmoved.
  ScriptedRandom random({50, 50});
  const json obj = json::parse(R"({
    "id": 812, "body": "hello", "image": "https://s/i.jpg", "thumb": "https://s/t.jpg",
    "lat": 35.5, "lng": "139.25", "created_unixtime": "1400000000.5", "comment_count": 3,
    "like_volume": 140, "likes": [{"volume": 40}, {"volume": 75}], "favorites": [{"id": 1}],
    "user": {"id": "u7", "name": "Aki", "thumb": "https://s/f.jpg", "followers": [{"id": 2}]},
    "tags": [{"id": 1}, {"id": 3}, {"id": 18}, {"id": 0}, {"id": 33}, {"id": -4}, 7],
    "voice": "https://s/v.mp3", "post_url": "https://w/p/812"})");
  loop.clock->setWallNow(1.75e9);
  auto p = PostData::makePostDataFromJSON(obj);
  ASSERT_TRUE(p->dataID);
  EXPECT_EQ(*p->dataID, json(812));  // the id keeps its JSON type
  EXPECT_EQ(p->comment, "hello");
  EXPECT_EQ(p->imageURL, "https://s/i.jpg");
  EXPECT_EQ(p->thumbNailURL, "https://s/t.jpg");
  EXPECT_EQ(p->coord->latitude(), 35.5);
  EXPECT_EQ(p->coord->longitude(), 139.25);
  EXPECT_DOUBLE_EQ(p->create_date, 1400000000.5);
  EXPECT_DOUBLE_EQ(p->got_date, 1.75e9);
  EXPECT_EQ(p->comment_count, 3);
  EXPECT_EQ(p->volumeTotal, 140);
  EXPECT_TRUE(p->isLike);
  // Two likes are given, and the expected 75 is the second one's volume.
  EXPECT_EQ(p->volumeMine, 75);
  EXPECT_TRUE(p->isFavorite);
  ASSERT_TRUE(p->userdata);
  EXPECT_EQ(p->userdata->name, "Aki");
  EXPECT_EQ(*p->userID, json("u7"));
  EXPECT_EQ(p->name, "Aki");
  EXPECT_EQ(p->faceImageThumbURL, "https://s/f.jpg");
  EXPECT_TRUE(p->isFollow);
  // Tags 1, 3 and 18 set bits 0, 2 and 17, giving 0x1 | 0x4 | 0x20000 = 0x20005. Ids 0, 33 and -4
  // and the bare 7 add nothing.
  EXPECT_EQ(p->cat_flag, 0x20005u);
  EXPECT_EQ(p->soundURL, "https://s/v.mp3");
  EXPECT_EQ(p->post_url, "https://w/p/812");
  EXPECT_FALSE(p->arrayComment.has_value());
}

TEST_F(PostDataTest, TagThirtyTwoSetsTheTopBit) {
  // Tag 32 sets bit 31 and the string "2" sets bit 1, giving 0x80000002.
  auto p = PostData::makePostDataFromJSON(json{{"tags", {{{"id", 32}}, {{"id", "2"}}}}});
  EXPECT_EQ(p->cat_flag, 0x80000002u);
}

TEST_F(PostDataTest, EmptyOrWrongShapesReadAsMissing) {
  struct Case {
    const char* name;
    const char* json;
  };
  // Every shape must leave each flag, count, date and author field at its default.
  const Case cases[] = {
      {"empty lists", R"({"likes": [], "favorites": [], "tags": []})"},
      {"nulls", R"({"user": null, "likes": null, "favorites": null, "tags": null,
                    "comment_count": null, "like_volume": null, "created_unixtime": null})"},
      {"wrong shapes", R"({"user": "bob", "likes": {"volume": 3}, "favorites": 5, "tags": "1",
                           "comment_count": [], "like_volume": "loud", "created_unixtime": {}})"},
  };
  for (const auto& c : cases) {
    auto p = PostData::makePostDataFromJSON(json::parse(c.json));
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(p->isLike);
    EXPECT_EQ(p->volumeMine, 0);
    EXPECT_FALSE(p->isFavorite);
    EXPECT_FALSE(p->isFollow);
    EXPECT_EQ(p->cat_flag, 0u);
    EXPECT_EQ(p->comment_count, 0);
    EXPECT_EQ(p->volumeTotal, 0);
    EXPECT_EQ(p->create_date, 0);
    EXPECT_FALSE(p->userdata);
    EXPECT_FALSE(p->userID);
    EXPECT_FALSE(p->name);
  }
}

TEST_F(PostDataTest, NullAuthorFieldsBecomeEmptyTextsWhileMissingOnesStayAbsent) {
  auto p = PostData::makePostDataFromJSON(
      json::parse(R"({"user": {"id": null, "name": null, "thumb": null, "followers": []}})"));
  ASSERT_TRUE(p->userdata);
  EXPECT_EQ(p->name, "");
  EXPECT_EQ(p->faceImageThumbURL, "");
  ASSERT_TRUE(p->userID);
  EXPECT_EQ(*p->userID, json(""));
  EXPECT_FALSE(p->isFollow);

  // A user object without those keys still creates userdata, but leaves name, id and thumbnail
  // unset.
  auto q = PostData::makePostDataFromJSON(json::parse(R"({"user": {"description": "hi"}})"));
  ASSERT_TRUE(q->userdata);
  EXPECT_FALSE(q->name);
  EXPECT_FALSE(q->userID);
  EXPECT_FALSE(q->faceImageThumbURL);
}

TEST_F(PostDataTest, AddCommentToLastAppendsToTheLastPage) {
  auto p = std::make_shared<PostData>();
  auto c1 = std::make_shared<CommentData>(), c2 = std::make_shared<CommentData>(),
       c3 = std::make_shared<CommentData>(), c4 = std::make_shared<CommentData>();
  // Two pages holding three comments between them.
  p->arrayComment = std::vector<PostData::CommentPage>{{c1}, {c2, c3}};
  p->comment_count = 3;
  p->addCommentToLast(c4);
  ASSERT_EQ(p->arrayComment->size(), 2u);
  EXPECT_EQ(p->arrayComment->at(0).size(), 1u);
  // Only the last page grows, and the count rises by one.
  EXPECT_EQ(p->arrayComment->at(1), (PostData::CommentPage{c2, c3, c4}));
  EXPECT_EQ(p->comment_count, 4);

  // Without any page yet, a page holding the comment is made.
  auto fresh = std::make_shared<PostData>();
  fresh->addCommentToLast(c1);
  ASSERT_TRUE(fresh->arrayComment);
  EXPECT_EQ(*fresh->arrayComment, (std::vector<PostData::CommentPage>{{c1}}));
  EXPECT_EQ(fresh->comment_count, 1);
}

TEST(CommentDataTest, ReadsACommentAndWritesNumericTextsAsIntegers) {
  auto c = CommentData::makeCommentDataFromJSON(json::parse(R"({
    "id": "c9", "comment": 12, "voice": "v.mp3", "image": "i.jpg", "thumb": "t.jpg",
    "user": {"id": 4, "name": "Mei"}, "created_unixtime": 1400000001})"));
  EXPECT_EQ(*c->data_id, json("c9"));
  EXPECT_EQ(c->comment, "12");
  EXPECT_EQ(c->soundURL, "v.mp3");
  EXPECT_EQ(c->imageURL, "i.jpg");
  EXPECT_EQ(c->thumbURL, "t.jpg");
  ASSERT_TRUE(c->userData);
  EXPECT_EQ(c->userData->name, "Mei");
  EXPECT_EQ(c->create_date, 1400000001);
  EXPECT_FALSE(c->parent_id);

  // A number is written as an integer by truncation, so 12.9 becomes "12".
  EXPECT_EQ(CommentData::makeCommentDataFromJSON(json{{"comment", 12.9}})->comment, "12");
  EXPECT_EQ(CommentData::makeCommentDataFromJSON(json{{"comment", "hi"}})->comment, "hi");
  // A null comment stays unset, while a null user still yields an author record, one without
  // user_id.
  auto empty = CommentData::makeCommentDataFromJSON(json{{"comment", nullptr}, {"user", nullptr}});
  EXPECT_FALSE(empty->comment);
  ASSERT_TRUE(empty->userData);  // an empty author record
  EXPECT_FALSE(empty->userData->user_id);
}

TEST(PostDataResultTest, ReadsIdAndShareAddress) {
  auto r = PostDataResult::makePostDataResult(json{{"id", 55}, {"post_url", "https://w/p/55"}});
  EXPECT_EQ(*r->dataID, json(55));
  EXPECT_EQ(r->shareURL, "https://w/p/55");
  // Missing keys leave both fields unset.
  auto none = PostDataResult::makePostDataResult(json::object());
  EXPECT_FALSE(none->dataID);
  EXPECT_FALSE(none->shareURL);
}

}  // namespace
