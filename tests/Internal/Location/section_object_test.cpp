/*
 * Tests SectionObject's post queries against a fake HTTP transport. SetUp points the settings at a
 * test base URL and sends PostDataManager's answers to a RecordingScreen. deviceAt() creates
 * MyLocation with a given fix and lets the loop deliver it. Each test builds a request, checks the
 * URL the transport received, answers it with respond() and runs the loop. The screen then records
 * one optional post list per reply.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Location/MyLocation.h"
#include "Location/SectionObject.h"
#include "Location/WayPoint.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/settings.h"
#include "Services/Coord2D.h"
#include "Services/PostData.h"
#include "Services/PostDataManager.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

namespace {

// Every expected request URL starts with this base, which SetUp writes into the settings as
// api_base_url.
constexpr const char* kBase = "https://api.tavri.test";

// Keeps every answer in arrival order. A failed request shows up as an empty optional, so tests
// can tell a failure from an empty list.
class RecordingScreen : public PostDataManagerDelegate {
 public:
  void responsePostData(const std::optional<JSONDelegate::PostArray>& posts) override {
    answers.push_back(posts);
  }
  std::vector<std::optional<JSONDelegate::PostArray>> answers;
};

class SectionObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::setCurrent(
        *platform::Settings::fromJSONText(nlohmann::json{{"api_base_url", kBase}}.dump()));
    // Answers for every SectionObject in a test go through the manager singleton to this one
    // screen.
    PostDataManager::Instance()->delegate = screen;
  }
  void TearDown() override {
    // A connection left unanswered would keep its request alive: end every one.
    while (transport->respond(platform::FakeReply::Failure(platform::kURLErrorCancelled))) {
    }
    // Lets the callbacks of the cancelled replies run before the managers and the transport are
    // reset below.
    loop.runFor(0.1);
    PostDataManager::resetInstance();
    MyLocation::resetInstance();
    UserDataManager::resetInstance();
    platform::LocationManager::setDeviceConfig({});
    // Uninstalls the fake transport that the fixture installed when it was built.
    platform::SetTransport(nullptr);
    platform::Settings::resetCurrent();
  }
  // With std::nullopt the device never reports, so MyLocation keeps reporting (0,0) and device
  // queries are made around that point.
  void deviceAt(std::optional<platform::Coordinate> fix) {
    platform::DeviceLocationConfig config;
    config.fix = fix;
    platform::LocationManager::setDeviceConfig(config);
    MyLocation::Instance();
    loop.runFor(0.01);
  }
  std::string lastURL() const {
    // Gives an empty string when no request was sent, so a missing request fails the comparison
    // instead of touching a null pointer.
    return transport->lastRequest() ? transport->lastRequest()->url : "";
  }
  // Tag ids 1 to 18 joined by underscores; every query in these tests sends all of them.
  static std::string allTags() { return "1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18"; }

  testing_support::AppEnv env;
  testing_support::ManualLoop& loop = env.loop;
  // The transport is installed while the fixture is being built, so it is already in place when
  // SetUp and the tests run.
  std::shared_ptr<platform::FakeTransport> transport = platform::FakeTransport::Install();
  std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
};

TEST_F(SectionObjectTest, LoadAroundTheDeviceBeforeAnyFixAsksAroundZero) {
  deviceAt(std::nullopt);
  SectionObject section;
  section.reqPostData();
  // Coordinates are printed with six decimals, the range is kDeviceRange (0.001) and the page is
  // 1.
  EXPECT_EQ(lastURL(), std::string(kBase) +
                           "/posts.json?lat=0.000000&lng=0.000000&range=0.001000&tag=" + allTags() +
                           "&page=1");
  ASSERT_TRUE(section.waypoint && section.waypoint->_coord);
  ASSERT_EQ(section.waypoint->_coord->size(), 1u);
  EXPECT_EQ(section.waypoint->_coord->at(0)->getCoord(), (platform::Coordinate{0, 0}));
  EXPECT_EQ(SectionObject::kDeviceRange, 0.001f);
}

TEST_F(SectionObjectTest, LoadAroundTheDeviceAnswersTheScreenWithThePosts) {
  deviceAt(platform::Coordinate{35.6812, 139.7671});
  SectionObject section;
  section.reqPostData();
  // The query shows float rounding (35.6812 prints as 35.681198, 139.7671 as 139.767105). The
  // trail string on the next line still prints 35.681200.
  EXPECT_EQ(lastURL(), std::string(kBase) +
                           "/posts.json?lat=35.681198&lng=139.767105&range=0.001000&tag=" +
                           allTags() + "&page=1");
  EXPECT_EQ(section.waypoint->getLatLngString(), "[[35.681200,139.767100]]");
  // The data array holds two objects and a bare number. Only the two objects become posts, so the
  // answer has two entries.
  ASSERT_TRUE(transport->respond(platform::FakeReply::Text(
      200, R"({"success": true, "data": [{"id": 1, "lat": 35.6812, "lng": 139.7671}, 2,
                                          {"id": 3}]})")));
  loop.runFor(0.1);
  ASSERT_EQ(screen->answers.size(), 1u);
  ASSERT_TRUE(screen->answers[0]);
  ASSERT_EQ(screen->answers[0]->size(), 2u);
  EXPECT_EQ(*screen->answers[0]->at(0)->dataID, nlohmann::json(1));
  // The latitude is checked within 0.00025 rather than exactly.
  EXPECT_NEAR(screen->answers[0]->at(0)->coord->latitude(), 35.6812, 0.00025);
  // The screen's answer is stored back into the section, keeping both posts.
  section.setArrayPostData(screen->answers[0]);
  EXPECT_EQ(section.arrayPostData->size(), 2u);
}

TEST_F(SectionObjectTest, LoadFromTheMapUsesTheCentreAndTheLongitudeSpan) {
  deviceAt(platform::Coordinate{35.0, 139.0});
  SectionObject section;
  // MapRegion gives the centre latitude and longitude, then two spans. The query's range is the
  // fourth value (0.05), not 0.9.
  section.reqPostDataFromCoord(MapRegion{34.7025, 135.4959, 0.9, 0.05});
  EXPECT_EQ(lastURL(), std::string(kBase) +
                           "/posts.json?lat=34.702499&lng=135.495895&range=0.050000&tag=" +
                           allTags() + "&page=1");
  // The trail holds the map's centre, not the device's position (35, 139).
  EXPECT_EQ(section.waypoint->_coord->at(0)->getCoord(), (platform::Coordinate{34.7025, 135.4959}));
}

TEST_F(SectionObjectTest, FailuresAnswerNullAndEmptyRepliesAnEmptyList) {
  deviceAt(platform::Coordinate{35.0, 139.0});
  SectionObject first, second, third;
  first.reqPostData();
  second.reqPostData();
  third.reqPostData();
  // All three requests are still pending here; nothing has been answered yet.
  ASSERT_EQ(transport->pendingCount(), 3u);
  // Each respond(0, …) answers the first pending request. The first reply, a success with an empty
  // data array, becomes an empty list.
  transport->respond(0, platform::FakeReply::Text(200, R"({"success": true, "data": []})"));
  // Both an HTTP 500 and a network failure reach the screen as an empty optional.
  transport->respond(0, platform::FakeReply::Text(500, R"({"success": false})"));
  transport->respond(0, platform::FakeReply::Failure(platform::kURLErrorNotConnectedToInternet));
  loop.runFor(0.1);
  ASSERT_EQ(screen->answers.size(), 3u);
  ASSERT_TRUE(screen->answers[0]);
  EXPECT_TRUE(screen->answers[0]->empty());
  EXPECT_FALSE(screen->answers[1]);
  EXPECT_FALSE(screen->answers[2]);
}

}  // namespace
