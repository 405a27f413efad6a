// A list row as the cells build it: a user's face (a circle), a post's photo (height from the
// picture) and the row's player bar while its voice plays, pictures arriving through the loader.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Interface/View/UICustomImageView.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/URLImageView.h"
#include "Internal/Voice/voice_test_support.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/media/media_url.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/renderer.h"
#include "Voice/AudioManager.h"
#include "Voice/MiniVoicePlayerArray.h"
#include "support/golden.h"

namespace {

// A face: a round head with eyes and a smile on a soft blue ground.
std::vector<std::uint8_t> FacePng() {
  // Paints a 96 by 96 ARGB surface in layers, each later fill covering the earlier ones: the
  // ground, the head disc, both eyes in one fill, then the smile as a stroked arc; the result
  // comes back as PNG bytes at scale 1.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 96);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.62, 0.78, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.98, 0.84, 0.70);
  cairo_arc(cr, 48, 52, 30, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.2, 0.15, 0.1);
  cairo_arc(cr, 38, 46, 4, 0, 2 * M_PI);
  cairo_arc(cr, 58, 46, 4, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, 3);
  // Cairo's y axis points down, so angles from 0.2π to 0.8π sweep below the centre at (48, 56),
  // which draws the mouth as a downward curve under the eyes.
  cairo_arc(cr, 48, 56, 12, 0.2 * M_PI, 0.8 * M_PI);
  cairo_stroke(cr);
  cairo_destroy(cr);
  auto image = platform::Image::fromSurface(s, 1);
  return image->pngData();
}

// A photo: sky, sun, hills.
std::vector<std::uint8_t> PhotoPng() {
  // The 320 by 200 size sets the photo's aspect ratio, which the height check on the photo view
  // relies on.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 200);
  cairo_t* cr = cairo_create(s);
  // The gradient runs from y 0 to y 200, so it spans the surface from top to bottom: deeper blue
  // at the top, paler at the bottom.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 200);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6, 0.9);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.92, 1.0);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 1.0, 0.85, 0.3);
  cairo_arc(cr, 250, 60, 26, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.3, 0.6, 0.3);
  // The hill path starts at the bottom-left corner, curves across to the right edge at y 120,
  // drops to the bottom-right corner and is closed, so the fill covers everything below the curve.
  cairo_move_to(cr, 0, 200);
  cairo_curve_to(cr, 80, 100, 160, 170, 320, 120);
  cairo_line_to(cr, 320, 200);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  auto image = platform::Image::fromSurface(s, 1);
  return image->pngData();
}

// The fake transport is installed and the shared loader reset before any view asks for a picture,
// so no image cached by an earlier test is reused.
class RowGoldenTest : public voice_test::VoiceFixture {
 protected:
  RowGoldenTest() : transport(platform::FakeTransport::Install()) {
    platform::ImageLoader::resetShared();
    // Every request is answered: a URL containing "face" gets the face PNG, any other gets the
    // photo, so the face view and the photo view receive different pictures.
    transport->setResponder([](const platform::URLRequest& r) {
      platform::FakeReply reply;
      reply.body = r.url.find("face") != std::string::npos ? FacePng() : PhotoPng();
      return std::optional<platform::FakeReply>(reply);
    });
  }
  // Resetting the loader and dropping the transport keeps cached pictures and the fake responder
  // from reaching later tests.
  ~RowGoldenTest() override {
    platform::ImageLoader::resetShared();
    platform::SetTransport(nullptr);
  }
  std::shared_ptr<platform::FakeTransport> transport;
};

TEST_F(RowGoldenTest, RowWithFacePhotoAndPlayerBar) {
  const std::string path = documents("row.mp3");
  voice_test::WriteBytes(path, voice_test::Mp3Bytes(2.0));
  auto manager = std::make_shared<AudioManager>();
  // The manager is cleared before slot 0 is set, so slot 0 is its only filled slot.
  manager->clear();
  manager->setItemURLAt_stringURL(0, platform::MediaFileURL(path));

  // The white 320 by 230 row is the area that gets rendered and compared; every child must fit
  // inside it.
  auto row = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 230));
  row->setBackgroundColor(platform::Color::white());

  auto face = std::make_shared<UIUserFaceView>(platform::Rect(10, 10, 44, 44));
  // With a 44 point square frame, a circular corner means a radius of half the side, which the
  // later check expects as 22.
  face->setCornerCircle(true);
  face->doLayout();
  auto user = std::make_shared<UserData>();
  user->user_id = "u1";
  user->thumb = "https://img.example/face/u1.png";
  face->setUserData(user);
  row->addSubview(face);

  // The photo starts only 10 points tall; with resizing from the image it takes its height from
  // the picture's aspect: 246 × 200 / 320 = 153.75.
  auto photo = std::make_shared<URLImageView>(platform::Rect(64, 10, 246, 10));
  photo->setResizeFromImage(true);
  photo->setImageURLString("https://img.example/photo/p1.jpg");
  row->addSubview(photo);

  // A tenth of a second of virtual time lets the loader deliver both fake replies before the
  // checks.
  loop.runFor(0.1);
  ASSERT_TRUE(photo->image());
  photo->doLayout();  // a view made in code lays out when told
  EXPECT_NEAR(photo->frame().height(), 246.0 * 200 / 320, 1e-9);
  EXPECT_EQ(face->layer().cornerRadius, 22);

  auto bar = MiniVoicePlayerArray::makeFromXIB();
  // The bar sits 6 points below the photo: y = 10 + 153.75 + 6 = 169.75; with its 44 point height
  // its bottom edge is at 213.75, inside the 230 point row.
  bar->setFrame(platform::Rect(64, photo->frame().maxY() + 6, 246, 44));
  bar->setManager(manager, 0);
  row->addSubview(bar);
  // Pushing starts slot 0, and the 0.8 seconds that follow move the slider forward, so the
  // rendered bar shows the pause glyph and partial progress.
  bar->buttonPlayStop.lock()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  loop.runFor(0.8);

  // The whole row with its subviews is rendered and compared with the stored golden image.
  auto image = platform::Renderer::renderView(*row);
  ASSERT_TRUE(image);
  EXPECT_TRUE(testing_support::MatchesGolden(*image, "views_row_face_photo_player"));
}

}  // namespace
