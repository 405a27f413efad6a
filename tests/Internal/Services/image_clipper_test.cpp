// Image preparation for uploads: the sizes of photos, faces and their thumbnails, and which part
// of a face picture is kept.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/drawing_context.h"
#include "Services/ImageClipper.h"

using platform::Color;
using platform::Image;

namespace {

// An image of `w` x `h` pixels in three bands (red, green, blue) across its longer side; the
// middle band covers everything that a centred square crop keeps.
std::shared_ptr<Image> Banded(double w, double h) {
  platform::BitmapContext bitmap({w, h}, 1);
  auto& cg = bitmap.context();
  bool across = w >= h;
  double edge = (std::max(w, h) - std::min(w, h)) / 2;
  std::vector<std::pair<platform::Rect, Color>> bands = {
      {across ? platform::Rect(0, 0, edge, h) : platform::Rect(0, 0, w, edge), Color(1, 0, 0)},
      {across ? platform::Rect(edge, 0, h, h) : platform::Rect(0, edge, w, w), Color(0, 1, 0)},
      {across ? platform::Rect(edge + h, 0, edge, h) : platform::Rect(0, edge + w, w, edge),
       Color(0, 0, 1)}};
  for (auto& [rect, color] : bands) {
    cg.setFillColor(color);
    cg.fillRect(rect);
  }
  return bitmap.image();
}

void ExpectPixelSize(const std::shared_ptr<Image>& image, int w, int h) {
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), w);
  EXPECT_EQ(image->pixelHeight(), h);
  EXPECT_EQ(image->scale(), 1);
}

void ExpectAllGreen(const Image& image) {
  int w = image.pixelWidth(), h = image.pixelHeight();
  for (auto [x, y] : {std::pair{3, 3}, {w - 4, 3}, {3, h - 4}, {w - 4, h - 4}, {w / 2, h / 2}}) {
    Color c = image.pixelAt(x, y);
    EXPECT_GT(c.g, 0.9) << x << "," << y;
    EXPECT_LT(c.r + c.b, 0.1) << x << "," << y;
  }
}

TEST(ImageClipperTest, PostPhotoIsLimitedInWidthNeverEnlarged) {
  struct Case {
    double w, h;
    int imageW, imageH, thumbW, thumbH;
  };
  for (const Case& c : {Case{1280, 960, 640, 480, 320, 240}, Case{600, 2000, 600, 2000, 320, 1067},
                        Case{200, 100, 200, 100, 200, 100}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto picked = Banded(c.w, c.h);
    ImageClipper clipper;
    clipper.imageProcessing(picked, 0);
    ExpectPixelSize(clipper.nowImage, c.imageW, c.imageH);
    ExpectPixelSize(clipper.nowThumbNail, c.thumbW, c.thumbH);
    if (c.w <= 640) {
      EXPECT_EQ(clipper.nowImage, picked);  // returned unchanged
    }
  }
}

TEST(ImageClipperTest, FaceIsScaledAndCutFromItsMiddle) {
  // 300 x 200 becomes 192 x 128 and its middle 128 x 128 is kept; the same across the height
  // for a tall picture, and a small picture grows.
  for (auto [w, h] : {std::pair{300.0, 200.0}, {200.0, 500.0}, {30.0, 20.0}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ImageClipper clipper;
    clipper.imageProcessing(Banded(w, h), 1);
    ExpectPixelSize(clipper.nowImage, 128, 128);
    ExpectPixelSize(clipper.nowThumbNail, 64, 64);
    ExpectAllGreen(*clipper.nowImage);
    ExpectAllGreen(*clipper.nowThumbNail);
  }
}

TEST(ImageClipperTest, NoImageKeepsThePreviousThumbnail) {
  ImageClipper clipper;
  clipper.imageProcessing(Banded(1280, 960), 0);
  auto thumb = clipper.nowThumbNail;
  clipper.imageProcessing(nullptr, 1);
  EXPECT_FALSE(clipper.nowImage);
  EXPECT_EQ(clipper.nowThumbNail, thumb);
}

}  // namespace
