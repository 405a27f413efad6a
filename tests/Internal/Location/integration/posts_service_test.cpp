// Against the local service over HTTPS: posts seeded around a position come back around it as
// PostData through a section and the post list manager, and one user's posts come back page by
// page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "Location/MyLocation.h"
#include "Location/SectionObject.h"
#include "Location/WayPoint.h"
#include "Platform/location/location_manager.h"
#include "Services/Coord2D.h"
#include "Services/NETBase.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/PostDataManager.h"
#include "Services/UserDataManager.h"
#include "support/service_test.h"

using nlohmann::json;

namespace {

// The fixed device position around which the posts are seeded.
const platform::Coordinate kHere{35.6812, 139.7671};

// Acts as the screen for both the post list manager and JSON parsing. It counts answers and
// failures, keeps the latest nearby result, and stores every page with its has-next flag.
class Screen : public PostDataManagerDelegate, public JSONDelegate {
 public:
  void responsePostData(const std::optional<PostArray>& posts) override {
    ++answers;
    around = posts;
  }
  // Reports kDoneOneParseJSONHasNextPage as the callback set it implements.
  unsigned implementedCallbacks() const override { return kDoneOneParseJSONHasNextPage; }
  void failedAccess() override { ++failures; }
  void doneOneParseJSON_has_next_page(const PostArray& posts, bool next) override {
    pages.push_back(posts);
    hasNext.push_back(next);
  }
  int answers = 0;
  int failures = 0;
  std::optional<PostArray> around;
  std::vector<PostArray> pages;
  std::vector<bool> hasNext;
};

class PostsService : public testing_support::LocalServiceTest {
 protected:
  // Fixes the device location at kHere before any test asks for a position.
  void SetUp() override {
    LocalServiceTest::SetUp();
    platform::DeviceLocationConfig device;
    device.fix = kHere;
    platform::LocationManager::setDeviceConfig(device);
  }

  // Creates an account and signs in as it.
  void signUp(const std::string& id) {
    // Creates the account synchronously, then copies the returned id and session token into the
    // signed-in user's data. ASSERT_TRUE in a void helper only leaves the helper, and the test
    // keeps running.
    auto reply = NETBase::PostConnectionSync(
        "/users.json", json{{"id", id}, {"password", "pw-" + id}, {"name", "User " + id}}, nullptr);
    ASSERT_TRUE(reply) << "account not created";
    auto mine = UserDataManager::Instance()->mineData();
    mine->userData->user_id = (*reply)["data"]["id"].get<std::string>();
    mine->sessionToken = (*reply)["data"]["session_token"].get<std::string>();
  }
  void post(const std::string& body, double lat, double lng) {
    // Tags 1 and 2 sent here are expected back as cat_flag 0x3 in the first test.
    auto reply = NETBase::PostConnectionSync(
        "/posts/add.json", json{{"body", body}, {"lat", lat}, {"lng", lng}, {"tag", {1, 2}}},
        nullptr);
    ASSERT_TRUE(reply) << "post not added";
  }
};

TEST_F(PostsService, PostsAroundThePositionComeBackThroughASection) {
  signUp("poster1");
  // Two posts lie within a few ten-thousandths of a degree of kHere and one lies half a degree
  // north. Only the two near ones are expected back.
  post("near one", kHere.latitude + 0.0004, kHere.longitude - 0.0003);
  post("near two", kHere.latitude - 0.0002, kHere.longitude + 0.0001);
  post("far away", kHere.latitude + 0.5, kHere.longitude);
  auto screen = std::make_shared<Screen>();
  PostDataManager::Instance()->delegate = screen;
  MyLocation::Instance();
  // Waits until MyLocation has a coordinate to query around.
  waitFor([] { return !MyLocation::Instance()->disableGetCoord(); });

  SectionObject section;
  section.reqPostData();
  waitFor([&] { return screen->answers > 0; });
  ASSERT_TRUE(screen->around) << "the query failed";
  section.setArrayPostData(screen->around);
  ASSERT_EQ(section.arrayPostData->size(), 2u);
  std::set<std::string> bodies;
  for (const auto& p : *section.arrayPostData) {
    bodies.insert(p->comment.value_or(""));
    EXPECT_NEAR(p->coord->latitude(), kHere.latitude, 0.001 + 0.00025);
    EXPECT_NEAR(p->coord->longitude(), kHere.longitude, 0.001 + 0.00025);
    EXPECT_EQ(p->name, "User poster1");
    EXPECT_EQ(p->cat_flag, 0x3u);
  }
  EXPECT_EQ(bodies, (std::set<std::string>{"near one", "near two"}));
  // The section's way point is the single device position, printed with six decimals.
  EXPECT_EQ(section.waypoint->getLatLngString(), "[[35.681200,139.767100]]");
}

TEST_F(PostsService, OneUsersPostsComePageByPage) {
  signUp("poster2");
  // Three posts by poster2 at different places, read afterwards by a second account.
  for (int i = 0; i < 3; ++i) post("post " + std::to_string(i), 10.0 + i, 20.0);
  signUp("reader");
  auto screen = std::make_shared<Screen>();
  for (int page = 0; page < 2; ++page) {
    std::make_shared<NETMessageGet>()->doAccessUserLimit(json("poster2"), page, 2, screen);
    // A failure also ends the wait, because failures are counted alongside the pages received.
    waitFor(
        [&] { return screen->pages.size() + screen->failures > static_cast<std::size_t>(page); });
  }
  ASSERT_EQ(screen->failures, 0);
  ASSERT_EQ(screen->pages.size(), 2u);
  EXPECT_EQ(screen->pages[0].size(), 2u);
  EXPECT_EQ(screen->pages[1].size(), 1u);
  // Pages of 2 over 3 posts: the first page is full and reports a next page, and the second holds
  // the last post and reports none.
  EXPECT_EQ(screen->hasNext, (std::vector<bool>{true, false}));
  EXPECT_EQ(screen->pages[0][0]->comment, "post 2");  // newest first
  EXPECT_EQ(screen->pages[1][0]->comment, "post 0");
}

}  // namespace
