/*
 * Tests UIMapHome, the map of posts, against a fake network and a fixed random source. SetUp
 * installs a transport that records every fetched URL and answers by URL: a cut-short image/png
 * body for "broken", a 404 for "gone" and otherwise a 64 by 64 single-colour picture. It then
 * builds the map home on a parent view with a recording delegate. Posts are made from JSON through
 * PostData, and pinView finds a pin's view by its row. The tests cover map set-up, region fitting,
 * drags, selection by touch and by program, pin view reuse and face loading, the tutorial region
 * and a golden rendering.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "Location/CustomAnnotation.h"
#include "Location/UIMapHome.h"
#include "Location/WayPoint.h"
#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/services/analytics.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "Services/Coord2D.h"
#include "Services/MineUserData.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/golden.h"

namespace {

using Posts = std::vector<std::shared_ptr<PostData>>;

// A post's position and face picture URL; an empty face means no picture.
struct PostSpec {
  double lat, lng;
  std::string face;
};

// Delegate that logs each pin call as text: "pushed" for a user's touch and "notUser" for a
// selection made by the program.
class RecordingHome : public UIMapHomeDelegate {
 public:
  void onAnnotationPushed(int row) override { calls.push_back("pushed " + std::to_string(row)); }
  void onAnnotationPushedNotUser(int row) override {
    calls.push_back("notUser " + std::to_string(row));
  }
  std::vector<std::string> calls;
};

class MapHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PostData::setRandomSource([] { return 50; });  // no position offset
    transport = platform::FakeTransport::Install();
    transport->setResponder(
        [this](const platform::URLRequest& r) -> std::optional<platform::FakeReply> {
          fetched.push_back(r.url);
          if (r.url.find("broken") != std::string::npos)
            return platform::FakeReply::Text(200, "\x89PNG\r\n\x1a\n cut short", "image/png");
          if (r.url.find("gone") != std::string::npos) return platform::FakeReply::Text(404, "");
          // URLs containing blue get a blue picture and all others green, so the golden rendering
          // can tell the faces apart.
          auto color = r.url.find("blue") != std::string::npos ? platform::Color::blue()
                                                               : platform::Color(0.1, 0.6, 0.2);
          platform::FakeReply reply;
          reply.body = platform::Image::withColor(color, {64, 64})->pngData();  // not a pin's size
          return reply;
        });
    parent = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 400});
    home = UIMapHome::initWithParentView(parent, {0, 0, 320, 400});
    home->setDelegate(recorder);
  }
  // Restores the default random source for later tests.
  void TearDown() override { PostData::resetRandomSource(); }

  static Posts MakePosts(const std::vector<PostSpec>& specs) {
    Posts posts;
    for (const auto& s : specs) {
      // Ids run from 1 to n in order. Every post has the same author, a1, and the body "voice",
      // which the tests expect as the pin title.
      nlohmann::json j{{"id", posts.size() + 1},
                       {"lat", s.lat},
                       {"lng", s.lng},
                       {"body", "voice"},
                       {"user", {{"id", "a1"}, {"name", "A"}, {"thumb", s.face}}}};
      posts.push_back(PostData::makePostDataFromJSON(j));
    }
    return posts;
  }
  // A way point holding the single position given.
  static std::shared_ptr<WayPoint> Around(double lat, double lng) {
    auto wp = std::make_shared<WayPoint>();
    wp->addLocation(std::make_shared<Coord2D>(platform::Coordinate{lat, lng}));
    return wp;
  }
  // Finds the annotation whose row matches and returns its view, or null if there is none.
  std::shared_ptr<platform::AnnotationView> pinView(int row) {
    for (auto& a : home->map->annotations())
      if (std::static_pointer_cast<CustomAnnotation>(a)->row == row)
        return home->map->viewForAnnotation(a.get());
    return nullptr;
  }

  testing_support::AppEnv env;
  std::shared_ptr<platform::FakeTransport> transport;
  std::vector<std::string> fetched;
  std::shared_ptr<platform::View> parent;
  std::shared_ptr<UIMapHome> home;
  std::shared_ptr<RecordingHome> recorder = std::make_shared<RecordingHome>();
};

TEST_F(MapHomeTest, InitializerSetsTheMapUp) {
  auto& m = *home->map;
  EXPECT_EQ(m.superview(), parent);
  EXPECT_EQ(m.delegate(), home);
  EXPECT_FALSE(m.showsBuildings() || m.showsPointsOfInterest() || m.showsUserLocation() ||
               m.isPitchEnabled() || m.isMultipleTouchEnabled() || m.isExclusiveTouch());
  EXPECT_EQ(m.mapType(), platform::MapType::Standard);
  EXPECT_EQ(m.userTrackingMode(), platform::UserTrackingMode::None);
  EXPECT_TRUE(m.isScrollEnabled() && m.isZoomEnabled()) << "the map moves and zooms as usual";
}

TEST_F(MapHomeTest, RegionFitTable) {
  // Expected values are built in float, the precision the fitted region is compared at.
  const float f35 = 35.0f, f139 = 139.0f;
  struct Case {
    const char* name;
    std::optional<std::vector<PostSpec>> posts;
    bool firstSpan;
    std::shared_ptr<WayPoint> wayPoint;
    platform::CoordinateRegion expected;
    std::size_t pins;
  };
  // The region shown before each fit, which the keep cases expect to find unchanged.
  const platform::CoordinateRegion before{{10, 20}, {1, 1}};
  float lat2 = 35.01f, lng2 = 139.02f;
  // One post gives its own position with zero span and ignores the way point. Two posts at
  // latitudes 35.01 and 35 and longitudes 139 and 139.02 give centre (35.005, 139.01) and span
  // (0.01, 0.02). With no posts or a null list, the way point (35, 139) and a point 0.001 further
  // each way bound the region.
  std::vector<Case> cases = {
      {"one post",
       std::vector<PostSpec>{{35, 139, ""}},
       false,
       Around(1, 1),
       {{f35, f139}, {0, 0}},
       1},
      {"two posts",
       std::vector<PostSpec>{{35.01, 139, ""}, {35, 139.02, ""}},
       false,
       nullptr,
       {{f35 + (lat2 - f35) / 2, f139 + (lng2 - f139) / 2}, {lat2 - f35, lng2 - f139}},
       2},
      {"no posts",
       std::vector<PostSpec>{},
       false,
       Around(35, 139),
       {{f35 + ((f35 + 0.001f) - f35) / 2, f139 + ((f139 + 0.001f) - f139) / 2},
        {(f35 + 0.001f) - f35, (f139 + 0.001f) - f139}},
       0},
      {"null list",
       std::nullopt,
       false,
       Around(35, 139),
       {{f35 + ((f35 + 0.001f) - f35) / 2, f139 + ((f139 + 0.001f) - f139) / 2},
        {(f35 + 0.001f) - f35, (f139 + 0.001f) - f139}},
       0},
      {"firstSpan keeps the region", std::vector<PostSpec>{{35, 139, ""}}, true, Around(1, 1),
       before, 1},
      {"no posts, way point without position", std::vector<PostSpec>{}, false,
       std::make_shared<WayPoint>(), before, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home->map->setRegion(before, false);
    home->setFirstSpan(c.firstSpan);
    std::optional<Posts> posts;
    if (c.posts) posts = MakePosts(*c.posts);
    home->setArrayPostData(posts, c.wayPoint);
    // After every call firstSpan reads true, whatever it was set to before.
    EXPECT_TRUE(home->firstSpan());
    const auto& r = home->map->region();
    EXPECT_NEAR(r.center.latitude, c.expected.center.latitude, 1e-9);
    EXPECT_NEAR(r.center.longitude, c.expected.center.longitude, 1e-9);
    EXPECT_NEAR(r.span.latitudeDelta, c.expected.span.latitudeDelta, 1e-9);
    EXPECT_NEAR(r.span.longitudeDelta, c.expected.span.longitudeDelta, 1e-9);
    EXPECT_EQ(home->map->annotations().size(), c.pins);
    // The fit is expected to apply without animation.
    EXPECT_FALSE(home->map->lastChangeAnimated());
  }
  // The centre reported for reloads matches the map's own centre.
  auto r = home->getCoordCenter();
  EXPECT_EQ(r.centerLatitude, home->map->region().center.latitude);
}

// The reload around the map's centre asks around where the user dragged the map to.
TEST_F(MapHomeTest, TheCentreForTheReloadFollowsADrag) {
  auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 568});
  window->makeKeyAndVisible();
  window->addSubview(parent);
  home->setArrayPostData(MakePosts({{35, 139, ""}, {35.01, 139.01, ""}}), nullptr);
  // Layout gives the parent and map their frames so the window's touches reach the map.
  window->layoutIfNeeded();
  const MapRegion before = home->getCoordCenter();
  // 100 points to the left, on no pin: the map shows what lay east of it.
  window->sendTouch(platform::TouchPhase::Began, {200, 250});
  for (int x = 180; x >= 100; x -= 20)
    window->sendTouch(platform::TouchPhase::Moved, {double(x), 250});
  window->sendTouch(platform::TouchPhase::Ended, {100, 250});
  // Dragging 100 points of the 320-point-wide view moves the centre east by 100 / 320 of the
  // longitude span. Latitude and span stay as they were.
  const MapRegion after = home->getCoordCenter();
  // The region fitted to the posts is as wide as the view.
  EXPECT_NEAR(after.centerLongitude, before.centerLongitude + before.longitudeDelta * 100 / 320,
              1e-9);
  EXPECT_NEAR(after.centerLatitude, before.centerLatitude, 1e-9);
  EXPECT_NEAR(after.longitudeDelta, before.longitudeDelta, 1e-9) << "the range the reload asks";
  // A drag on no pin sends no pin call to the delegate.
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(MapHomeTest, RefusedRegionIsLoggedAndPinsStillPlaced) {
  platform::LogCapture log;
  // Latitude 100 is out of range, so the fitted region is refused and a message is logged. The
  // pins are placed anyway.
  home->setArrayPostData(MakePosts({{100, 139, ""}, {100, 139.001, ""}}), nullptr);
  EXPECT_TRUE(log.contains("無効な距離"));
  EXPECT_EQ(home->map->annotations().size(), 2u);
  auto pin = std::static_pointer_cast<CustomAnnotation>(home->map->annotations()[1]);
  EXPECT_EQ(pin->row, 1);
  EXPECT_EQ(pin->pin_flag, 1u);
  EXPECT_EQ(pin->title(), std::optional<std::string>("voice"));
  EXPECT_EQ(pin->subtitle(), pin->title());
}

TEST_F(MapHomeTest, TouchSendsEventWhileProgramSelectionDoesNot) {
  // A tracker and a signed-in user id are set so the touch's analytics event carries a label.
  platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
  UserDataManager::Instance()->mineData()->userData->user_id = "u42";
  home->setArrayPostData(MakePosts({{35, 139, ""}, {35.001, 139, ""}, {35.002, 139, ""}}), nullptr);
  // Clears earlier service calls so only this test's events are counted.
  platform::ServiceLog::Instance()->clear();

  // A touch on pin 1 reports "pushed 1" and one HOME/onTouchPin event, labelled with the user id
  // and valued with the row.
  pinView(1)->touchesEnded({});
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"pushed 1"}));
  auto events = platform::ServiceLog::Instance()->calls("analytics");
  ASSERT_EQ(events.size(), 1u);
  auto args = nlohmann::json::parse(events[0].args);
  EXPECT_EQ(args["category"], "HOME");
  EXPECT_EQ(args["action"], "onTouchPin");
  EXPECT_EQ(args["label"], "u42");
  EXPECT_EQ(args["value"], 1);
  // The touched pin becomes fully opaque and pulses, and the map centres on it with animation.
  EXPECT_EQ(pinView(1)->alpha(), 1.0);
  EXPECT_TRUE(pinView(1)->hasAnimations());
  EXPECT_TRUE(home->map->lastChangeAnimated());
  EXPECT_DOUBLE_EQ(home->map->region().center.latitude, 35.001);

  // Selecting row 2 by program reports "notUser 2" and sends no analytics event. notUserAction is
  // cleared afterwards, and pin 1 goes back to alpha 0.8 without animation.
  home->setMainZentu(2);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"pushed 1", "notUser 2"}));
  EXPECT_EQ(platform::ServiceLog::Instance()->calls("analytics").size(), 1u);
  EXPECT_FALSE(home->notUserAction);
  EXPECT_FALSE(pinView(1)->isSelected());
  EXPECT_FALSE(pinView(1)->hasAnimations());
  EXPECT_EQ(pinView(1)->alpha(), 0.8);
  EXPECT_TRUE(pinView(2)->isSelected());
  EXPECT_EQ(home->map->selectedAnnotations().size(), 1u);

  home->setMainZentu(7);  // no such pin: nothing selected, flag cleared
  EXPECT_TRUE(home->map->selectedAnnotations().empty());
  EXPECT_FALSE(home->notUserAction);
  EXPECT_EQ(recorder->calls.size(), 2u);
}

TEST_F(MapHomeTest, TapsOnAPileOfPinsGoThroughEachOfThem) {
  // Three voices posted at one spot, and one beside them.
  home->setArrayPostData(
      MakePosts({{35, 139, ""}, {35, 139, ""}, {35, 139, ""}, {35.01, 139.01, ""}}), nullptr);
  // Returns the topmost pin view on the map, skipping tag 3, the pin that stands apart, so each
  // tap lands on the pile.
  auto topPin = [&]() -> std::shared_ptr<platform::AnnotationView> {
    auto views = home->map->subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
      auto pin = std::dynamic_pointer_cast<platform::AnnotationView>(*it);
      if (pin && pin->tag() != 3) return pin;
    }
    return nullptr;
  };
  std::set<std::string> heard;
  // Each tap goes to the top of the pile; the first three are expected to reach rows 0, 1 and 2 in
  // some order.
  for (int tap = 0; tap < 4; ++tap) {
    auto pin = topPin();
    ASSERT_TRUE(pin);
    pin->touchesEnded({});
    ASSERT_EQ(recorder->calls.size(), static_cast<std::size_t>(tap + 1));
    if (tap < 3) heard.insert(recorder->calls.back());
  }
  EXPECT_EQ(heard, (std::set<std::string>{"pushed 0", "pushed 1", "pushed 2"}));
  EXPECT_EQ(recorder->calls[3], recorder->calls[0]) << "the fourth tap starts the round again";
  // A pin deselected when its voice ended lets the next tap reach the one below it.
  const std::string played = recorder->calls.back();
  home->deselectPin();
  topPin()->touchesEnded({});
  EXPECT_NE(recorder->calls.back(), played);
  // A single pin stays selected when tapped again.
  pinView(3)->touchesEnded({});
  pinView(3)->touchesEnded({});
  EXPECT_EQ(recorder->calls.back(), "pushed 3");
  EXPECT_TRUE(pinView(3)->isSelected());
}

TEST_F(MapHomeTest, PinViewsAreReusedPerFaceURLAndNoImage) {
  const std::string face = "https://cdn.test/faces/a.png";
  // One https face, one empty face and one URL that is not http(s).
  auto posts = MakePosts({{35, 139, face}, {35.001, 139, ""}, {35.002, 139, "file:///etc/passwd"}});
  home->setArrayPostData(posts, nullptr);
  // The pins are placed without waiting for the face, with the placeholder face until it arrives.
  auto v0 = pinView(0);
  // Views are reused by face URL, and posts without a face share the no_image identifier.
  EXPECT_EQ(v0->reuseIdentifier(), face);
  ASSERT_TRUE(v0->image());
  EXPECT_EQ(v0->image()->name(), "no_face_image.png");
  // The face fetch completes within this short run of the clock.
  env.runFor(0.01);
  EXPECT_EQ(fetched, (std::vector<std::string>{face}));  // only http(s) is fetched
  ASSERT_TRUE(v0->image());
  EXPECT_NE(v0->image()->name(), "no_face_image.png");
  EXPECT_EQ(pinView(1)->reuseIdentifier(), "no_image");
  ASSERT_TRUE(pinView(2)->image());  // never fetched: the placeholder face
  EXPECT_EQ(pinView(2)->image()->name(), "no_face_image.png");
  for (int row : {0, 1, 2}) {
    auto v = pinView(row);
    EXPECT_EQ(v->tag(), row);
    // Each pin is a 40-point circle (corner radius 20) at alpha 0.8, whatever the size of the
    // fetched picture.
    EXPECT_EQ(v->frame().size, platform::Size(40, 40));
    EXPECT_EQ(v->layer().cornerRadius, 20);
    EXPECT_TRUE(v->clipsToBounds());
    EXPECT_EQ(v->alpha(), 0.8);
  }
  // The next load takes the same views back without fetching again.
  auto v1 = pinView(1);
  // Loading the same posts again must not fetch the face a second time.
  home->setArrayPostData(posts, nullptr);
  EXPECT_EQ(fetched.size(), 1u);
  EXPECT_EQ(pinView(0), v0);
  EXPECT_EQ(pinView(1), v1);
}

// A face that gives no picture leaves its pins with the placeholder face, a circle of the pin's
// size, instead of invisible pins.
TEST_F(MapHomeTest, AFaceThatGivesNoPictureShowsThePlaceholderFace) {
  // A cut-short picture and a 404 both fall back to the placeholder face, and the pins keep their
  // 40-point size.
  for (const std::string face :
       {"https://cdn.test/faces/broken.png", "https://cdn.test/gone.png"}) {
    SCOPED_TRACE(face);
    auto posts = MakePosts({{35, 139, face}, {35.001, 139, face}});
    home->setArrayPostData(posts, nullptr);
    env.runFor(0.01);
    for (int row : {0, 1}) {
      auto v = pinView(row);
      ASSERT_TRUE(v->image());
      EXPECT_EQ(v->image()->name(), "no_face_image.png");
      EXPECT_EQ(v->frame().size, platform::Size(40, 40));
    }
  }
}

TEST_F(MapHomeTest, TutorialRegionFollowsTheLanguage) {
  struct Case {
    std::string language;
    double lat, lng;
  };
  // Only the exact tag ja picks the first region; en and ja-JP both get the other one.
  for (const auto& c : {Case{"ja", 34.704734, 135.510386}, Case{"en", 40.75876, -73.984754},
                        Case{"ja-JP", 40.75876, -73.984754}}) {
    SCOPED_TRACE(c.language);
    platform::DeviceOptions options;
    options.preferredLanguages = {c.language};
    platform::DeviceOptions::setCurrent(options);
    home->setTutorialLocation();
    const auto& r = home->map->region();
    EXPECT_EQ(r.center.latitude, c.lat);
    EXPECT_EQ(r.center.longitude, c.lng);
    // The span is 0.001 as a float, widened to double, so the exact comparison holds.
    EXPECT_EQ(r.span.latitudeDelta, static_cast<double>(0.001f));
    EXPECT_EQ(r.span.longitudeDelta, static_cast<double>(0.001f));
  }
  // Resets the device options so the chosen language does not reach later tests.
  platform::DeviceOptions::resetCurrent();
}

TEST_F(MapHomeTest, RendersThreePinsOneSelected) {
  // Two green faces and one blue one, with a circle overlay of radius 150 centred on the blue pin.
  home->setArrayPostData(MakePosts({{35.0, 139.0, "https://cdn.test/green.png"},
                                    {35.004, 139.003, "https://cdn.test/blue.png"},
                                    {35.008, 138.999, "https://cdn.test/green.png"}}),
                         nullptr);
  home->map->addOverlay(
      std::make_shared<platform::CircleOverlay>(platform::Coordinate{35.004, 139.003}, 150));
  // Touching the blue pin selects it and starts its pulse.
  pinView(1)->touchesEnded({});
  env.runFor(0.125);  // half way up the pulse
  auto image = platform::Renderer::renderView(*parent);
  // The rendered parent view must match the stored map_three_pins golden image.
  EXPECT_TRUE(testing_support::MatchesGolden(*image, "map_three_pins"));
}

}  // namespace
