// How the own page and another user's page look, in English and Japanese: the profile header
// over the post rows, every picture loaded. The service's answers, faces and photos come through
// a fake transport and the voices from a local file, on the manual clock.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "Interface/NibLayouts.h"
#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneMyPage.h"
#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/ProfileTopCell.h"
#include "Interface/View/UIFollowButton.h"
#include "Internal/Voice/voice_test_support.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/url.h"
#include "Platform/media/media_url.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/golden.h"
#include "support/render_fixture.h"

namespace {

using nlohmann::json;

// A face (a round head on a coloured ground) or a landscape photo.
std::vector<std::uint8_t> Picture(bool face, double hue) {
  // Draws either a 96 by 96 face or a 320 by 200 landscape on an ARGB32 surface and returns it as
  // PNG bytes. The responder passes hue 0.8 for paths naming aoi and 0.3 otherwise, so the two
  // users' pictures differ in colour.
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, face ? 96 : 320, face ? 96 : 200);
  cairo_t* cr = cairo_create(s);
  if (face) {
    cairo_set_source_rgb(cr, hue, 0.7, 1 - hue);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.98, 0.84, 0.70);
    // The head is a circle of radius 30 centred at (48, 52), a little below the middle of the
    // 96-point square.
    cairo_arc(cr, 48, 52, 30, 0, 2 * M_PI);
    cairo_fill(cr);
  } else {
    // A vertical sky gradient over the full 200-point height. Its top colour's green channel is
    // 0.6 * hue + 0.2, which gives 0.38 for hue 0.3 and 0.68 for hue 0.8.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 200);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6 * hue + 0.2, 0.9);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.92, 1.0);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 0.3, 0.6, 0.3);
    // The hill starts at the bottom-left corner and curves to the right edge at y 120. The line
    // down to the bottom-right corner and the closed path then make the fill cover everything
    // under the curve.
    cairo_move_to(cr, 0, 200);
    cairo_curve_to(cr, 80, 100 + 40 * hue, 160, 170, 320, 120);
    cairo_line_to(cr, 320, 200);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return platform::Image::fromSurface(s, 1)->pngData();
}

// Turns a JSON value into its compact text, as bytes, for use as a fake reply body.
std::vector<std::uint8_t> Bytes(const json& j) {
  const std::string text = j.dump();
  return {text.begin(), text.end()};
}

class PagesRender : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    NibLayouts::registerAll();
    voice = env->documents("voice.mp3");
    voice_test::WriteBytes(voice, voice_test::Mp3Bytes(2.0));
    // Every request gets a reply here, matched on the URL's path, or on the raw URL if it does not
    // parse. Any path not matched below counts as a picture: a face if the path contains "face",
    // otherwise a photo.
    transport->setResponder([this](const platform::URLRequest& r) {
      platform::FakeReply reply;
      auto url = platform::URL::Parse(r.url);
      const std::string path = url ? url->path() : r.url;
      if (path == "/posts.json") {
        // Own posts are chosen by "user=me" in the query. has_next_page is false, so the answer
        // holds only this one page.
        reply.body = Bytes({{"success", true},
                            {"data", posts(r.url.find("user=me") != std::string::npos)},
                            {"pagination", {{"has_next_page", false}}}});
      } else if (path == "/users/aoi.json") {
        // This test must come before the general "/users/" prefix test, or Aoi's page would
        // receive the signed-in user's record.
        reply.body = Bytes({{"success", true}, {"data", aoi()}});
      } else if (path.rfind("/users/", 0) == 0) {
        reply.body = Bytes({{"success", true}, {"data", me()}});
      } else {
        reply.body = Picture(path.find("face") != std::string::npos,
                             path.find("aoi") != std::string::npos ? 0.8 : 0.3);
      }
      return std::optional<platform::FakeReply>(reply);
    });
    // Fills the own-user record with the same values me() serves. The record then reads the same
    // whether or not the service's answer has arrived when the shot is taken.
    auto mine = UserDataManager::Instance()->mineData()->userData;
    mine->user_id = "me";
    mine->name = "Taro Yamada";
    mine->description = "Recording the trains and the rain of my town, one voice a day.";
    mine->image = "https://img.example/face/me.png";
    mine->thumb = mine->image;
    mine->to_user_count = 128;
    mine->from_user_count = 42;
  }
  json me() const {
    return {{"id", "me"},
            {"name", "Taro Yamada"},
            {"description", "Recording the trains and the rain of my town, one voice a day."},
            {"image", "https://img.example/face/me.png"},
            {"thumb", "https://img.example/face/me.png"},
            {"to_user_count", 128},
            {"from_user_count", 42}};
  }
  json aoi() const {
    return {{"id", "aoi"},
            {"name", "Aoi"},
            {"description", "Coffee, bells and morning walks."},
            {"image", "https://img.example/face/aoi.png"},
            {"thumb", "https://img.example/face/aoi.png"},
            {"to_user_count", 3},
            {"from_user_count", 1},
            {"is_followed", false}};
  }
  // Three posts with ids 10 to 12, dated an hour apart back from 1.7e9. Post 11 has an empty
  // image, giving a row without a photo. All three share the local voice file.
  json posts(bool mine) const {
    json list = json::array();
    for (int i = 0; i < 3; ++i) {
      // The signed-in user's posts carry only id, name and thumb for their author. Aoi's posts
      // carry Aoi's full record.
      json user = mine ? json{{"id", "me"},
                              {"name", "Taro Yamada"},
                              {"thumb", "https://img.example/face/me.png"}}
                       : aoi();
      list.push_back({{"id", 10 + i},
                      {"body", "post"},
                      {"image", i == 1 ? "" : "https://img.example/photo/" + std::to_string(i)},
                      {"voice", platform::MediaFileURL(voice)},
                      {"created_unixtime", 1.7e9 - 3600 * i},
                      {"post_url", "https://tavri.example/p/" + std::to_string(10 + i)},
                      {"user", user}});
    }
    return list;
  }

  // Path of the two-second MP3 written in SetUp; it is the voice of every post.
  std::string voice;
};

// Runs once per language on a fresh window: the own page is shot first, then Aoi's page is pushed
// over it and shot.
TEST_F(PagesRender, OwnPageAndAnotherUsersPageInEnglishAndJapanese) {
  for (bool ja : {false, true}) {
    SCOPED_TRACE(ja ? "ja" : "en");
    if (ja) japanese();
    const std::string lang = ja ? "_ja" : "_en";
    auto nav = window();

    auto mypage = std::make_shared<SceneMyPage>();
    nav->pushViewController(mypage, false);
    auto image = shot();
    ASSERT_TRUE(image);
    // One page of posts, as the responder's single page with no next page gives.
    ASSERT_EQ(mypage->arrayMyPost->size(), 1u);
    EXPECT_TRUE(testing_support::MatchesGolden(*image, "mypage" + lang));

    auto profile = std::make_shared<SceneProfile>();
    profile->setUserID("aoi");
    nav->pushViewController(profile, false);
    image = shot();
    ASSERT_TRUE(image);
    ASSERT_TRUE(profile->arrayPostData);
    EXPECT_TRUE(testing_support::MatchesGolden(*image, "profile" + lang));
    // Drops the navigation and the window so the Japanese pass builds both screens anew.
    nav.reset();
    app->window.reset();
  }
}

}  // namespace
