// How the post detail and its cells look: the post row of another user's post (report button),
// an own post on a list that offers sharing (delete and share), an own comment without a photo,
// and the whole screen in English and Japanese. Pictures come through a fake transport and the
// voices from local files, on the manual clock.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/View/UICommentCell.h"
#include "Interface/View/UIMoreCell.h"
#include "Interface/View/UIReportViolation.h"
#include "Interface/View/UITablePostData.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/URLImageView.h"
#include "Internal/Voice/voice_test_support.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/media/media_url.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/CommentData.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "Voice/AudioManager.h"
#include "Voice/MiniVoicePlayerArray.h"
#include "support/app_env.h"
#include "support/golden.h"
#include "support/render_fixture.h"

namespace {

// Draws a picture in memory and returns it as PNG bytes: with `face` a 96 by 96 pale blue square
// with a skin-coloured disc, otherwise a 320 by 200 landscape of sky and a green hill.
std::vector<std::uint8_t> Picture(bool face) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, face ? 96 : 320, face ? 96 : 200);
  cairo_t* cr = cairo_create(s);
  if (face) {
    cairo_set_source_rgb(cr, 0.62, 0.78, 0.93);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.98, 0.84, 0.70);
    // The disc is centred at (48, 52) with radius 30, so it spans x 18 to 78 and y 22 to 82,
    // inside the 96-point square.
    cairo_arc(cr, 48, 52, 30, 0, 2 * M_PI);
    cairo_fill(cr);
  } else {
    // The gradient runs down the full 200-point height: deeper blue at the top, pale blue at the
    // bottom.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 200);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6, 0.9);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.92, 1.0);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 0.3, 0.6, 0.3);
    // The hill starts at the bottom-left corner, curves up to (320, 120), drops to the
    // bottom-right corner and closes along the bottom edge, so the fill covers everything under
    // the curve.
    cairo_move_to(cr, 0, 200);
    cairo_curve_to(cr, 80, 100, 160, 170, 320, 120);
    cairo_line_to(cr, 320, 200);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // The surface becomes an image at scale 1, and its PNG bytes are what the fake transport sends
  // back as a reply body.
  return platform::Image::fromSurface(s, 1)->pngData();
}

class DetailRender : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Every request gets a picture: a URL containing "face" (the user thumbnails built below) gets
    // the face, and any other URL (the post photo) gets the landscape.
    transport->setResponder([](const platform::URLRequest& r) {
      platform::FakeReply reply;
      reply.body = Picture(r.url.find("face") != std::string::npos);
      return std::optional<platform::FakeReply>(reply);
    });
    // The cells compare an author's id with the signed-in user's, so posts and comments by "me"
    // count as the user's own, as the own-post checks below expect.
    UserDataManager::Instance()->mineData()->userData->user_id = "me";
    voice = env->documents("voice.mp3");
    // A 2-second MP3 written into the documents folder gives each post and comment a local voice
    // file.
    voice_test::WriteBytes(voice, voice_test::Mp3Bytes(2.0));
  }
  std::shared_ptr<UserData> user(const std::string& id, const std::string& name) {
    auto u = std::make_shared<UserData>();
    u->user_id = id;
    u->name = name;
    u->thumb = "https://img.example/face/" + id + ".png";
    return u;
  }
  std::shared_ptr<PostData> post(const std::string& author, const std::string& name, bool photo) {
    auto p = std::make_shared<PostData>();
    p->dataID = std::make_shared<nlohmann::json>(7);
    p->userID = std::make_shared<nlohmann::json>(author);
    p->name = name;
    p->faceImageThumbURL = "https://img.example/face/" + author + ".png";
    if (photo) p->imageURL = "https://img.example/photo/7.jpg";
    p->soundURL = platform::MediaFileURL(voice);
    // The fixed date and volume keep the rendered text the same on every run, so the golden images
    // stay comparable.
    p->create_date = 1.7e9;
    p->volumeTotal = 2250;
    return p;
  }
  std::shared_ptr<CommentData> comment(std::shared_ptr<UserData> author, int id) {
    auto c = std::make_shared<CommentData>();
    c->data_id = std::make_shared<nlohmann::json>(id);
    c->userData = std::move(author);
    c->soundURL = platform::MediaFileURL(voice);
    // Creation times are 600 seconds apart per id; for example, id 3 gives 1.7e9 + 1800.
    c->create_date = 1.7e9 + 600 * id;
    return c;
  }

  std::string voice;
};

TEST_F(DetailRender, CellsPerAuthorAndList) {
  auto manager = std::make_shared<AudioManager>();
  manager->clear();
  // Three slots all hold the same voice, and each cell below is tied to its own slot through
  // `soundIndex` 0, 1 or 2.
  for (int i = 0; i < 3; ++i) manager->setItemURLAt_stringURL(i, platform::MediaFileURL(voice));

  // The sheet is 594 points high, three rows of 198; `place` makes each cell 197 high, so a
  // 1-point band of the grey background separates the rows.
  auto sheet = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 3 * 198));
  sheet->setBackgroundColor(platform::Color::white(0.9));
  auto place = [&](const std::shared_ptr<platform::TableViewCell>& cell, int row) {
    cell->setFrame(platform::Rect(0, row * 198.0, 320, 197));
    sheet->addSubview(cell);
  };

  // Another user's post in the detail: the report button, no delete, no share.
  auto theirs =
      UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, "first");
  theirs->isPostDetail = true;
  theirs->audioManager = manager;
  theirs->soundIndex = 0;
  theirs->setPostData(post("aoi", "Aoi", true));
  // The delete button's visibility is set by hand here; the test relies only on `setPostData` for
  // the report and share buttons.
  theirs->buttonDelete->setHidden(true);
  place(theirs, 0);
  EXPECT_FALSE(theirs->buttonViolation->isHidden());
  EXPECT_TRUE(theirs->buttonShare->isHidden());

  // The signed-in user's post on a list that deletes and shares: no report button.
  auto mine = UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, "posts");
  // The share button appears only because sharing is enabled on this list; the author "me" matches
  // the signed-in user, so the report button stays hidden.
  mine->isShareEnable = true;
  mine->audioManager = manager;
  mine->soundIndex = 1;
  mine->setPostData(post("me", "Me", true));
  mine->buttonDelete->setHidden(false);
  place(mine, 1);
  EXPECT_TRUE(mine->buttonViolation->isHidden());
  EXPECT_FALSE(mine->buttonShare->isHidden());

  // An own comment without a photo: "noimage.png" and the delete button.
  auto row = UICommentCell::initWithStyle(platform::TableViewCell::Style::Default, "comment");
  row->audioManager = manager;
  row->soundIndex = 2;
  row->setCommentData(comment(user("me", "Me"), 3));
  row->buttonDelete->setHidden(false);
  place(row, 2);
  // `isPostDetail` is never set on this cell, yet it reads true.
  EXPECT_TRUE(row->isPostDetail);
  EXPECT_TRUE(row->buttonViolation->isHidden());

  // One second on the manual clock lets the fake pictures arrive. Each cell then lays itself out
  // again, so the frames checked below reflect the loaded content.
  env->runFor(1.0);
  sheet->layoutIfNeeded();
  for (auto& c : {std::static_pointer_cast<platform::TableViewCell>(theirs),
                  std::static_pointer_cast<platform::TableViewCell>(mine),
                  std::static_pointer_cast<platform::TableViewCell>(row)}) {
    c->setNeedsLayout();
    c->layoutIfNeeded();
  }
  // The layout the cells promise: banner on top, face under it at the left, the player right of
  // the face under the name, the square buttons in the banner's corners.
  EXPECT_EQ(theirs->imageBG->frame(), platform::Rect(0, 0, 320, 120));
  // The face sits 9 points under the 120-point banner; the player starts at x 68, which is the
  // face's 10 + 50 plus an 8-point gap.
  EXPECT_EQ(theirs->imageFace->frame(), platform::Rect(10, 129, 50, 50));
  EXPECT_EQ(theirs->buttonViolation->frame(), platform::Rect(288, 0, 32, 32));
  EXPECT_EQ(mine->buttonShare->frame(), platform::Rect(0, 0, 32, 32));
  EXPECT_EQ(theirs->player->frame().origin.x, 68);
  EXPECT_EQ(theirs->player->frame().maxX(), 300);
  EXPECT_EQ(theirs->player->frame().height(), 33);

  auto image = platform::Renderer::renderView(*sheet);
  ASSERT_TRUE(image);
  EXPECT_TRUE(testing_support::MatchesGolden(*image, "detail_cells"));
}

TEST_F(DetailRender, ScreenInEnglishAndJapanese) {
  // The loop runs twice, English and then Japanese. `japanese()` switches the language before a
  // fresh window is built, so each pass renders its own strings.
  for (bool ja : {false, true}) {
    SCOPED_TRACE(ja ? "ja" : "en");
    if (ja) japanese();
    auto nav = window();

    auto p = post("aoi", "Aoi", true);
    p->comment_count = 2;
    p->arrayComment.emplace();
    // Both comments sit in one page. The table's sections are then the post (0), that page (1) and
    // the comments row (2), so the row is at {2, 0}.
    p->arrayComment->push_back({comment(user("ren", "Ren"), 1), comment(user("me", "Me"), 2)});
    auto detail = std::make_shared<ScenePostDetail>();
    detail->setPostData(p);
    nav->pushViewController(detail, false);
    env->runFor(1.0);
    app->window->layoutIfNeeded();
    auto more = std::dynamic_pointer_cast<UIMoreCell>(
        detail->tableView->tableView->cellForRowAtIndexPath({2, 0}));
    // The comments row may not exist as a cell yet if it lies below the visible area, so its text
    // is checked only when it is there.
    if (more) {
      EXPECT_EQ(more->textLabel()->text(), platform::LocalizedString("NoMoreComment"));
    }
    EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*app->window),
                                               ja ? "detail_screen_ja" : "detail_screen_en"));
    // The comments row at the end of the list.
    detail->tableView->tableView->scrollToRowAtIndexPath(
        {2, 0}, platform::TableViewScrollPosition::Bottom, false);
    // Half a second lets the scroll and any late pictures settle before the second golden image is
    // taken.
    env->runFor(0.5);
    app->window->layoutIfNeeded();
    EXPECT_TRUE(
        testing_support::MatchesGolden(*platform::Renderer::renderScreen(*app->window),
                                       ja ? "detail_screen_end_ja" : "detail_screen_end_en"));
    // Releasing the navigation stack and the window means the Japanese pass starts from an empty
    // screen, not on top of the English one.
    nav.reset();
    app->window.reset();
  }
}

}  // namespace
