// The image-filter chain: each filter's output on small pictures against values worked out by
// hand, the curves-file reader on hand-made files, and the linking rules of the chain.
#include "Platform/services/image_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "Platform/services/filter_preview_view.h"

using namespace platform;

namespace {

std::shared_ptr<PixelBuffer> Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a = 255) {
  auto p = std::make_shared<PixelBuffer>(w, h);
  for (int i = 0; i < w * h; ++i) {
    p->rgba[4 * i] = r;
    p->rgba[4 * i + 1] = g;
    p->rgba[4 * i + 2] = b;
    p->rgba[4 * i + 3] = a;
  }
  return p;
}

// Renders `in` through `f` and returns what came out.
Frame RenderThrough(ImageFilter& f, const Frame& in) {
  f.newFrameReady(in, 0);
  return f.currentFrame();
}

// A curves file: version 4, then each curve's (output, input) pairs.
std::vector<std::uint8_t> ACV(std::initializer_list<std::vector<std::pair<int, int>>> curves,
                              int version = 4) {
  std::vector<std::uint8_t> d;
  auto put = [&](int v) {
    d.push_back(std::uint8_t(v >> 8));
    d.push_back(std::uint8_t(v & 0xff));
  };
  put(version);
  put(int(curves.size()));
  for (auto& c : curves) {
    put(int(c.size()));
    for (auto& [out, in] : c) {
      put(out);
      put(in);
    }
  }
  return d;
}

const std::vector<std::pair<int, int>> kIdentity{{0, 0}, {255, 255}};

// A sink that counts what reaches it.
struct CountingInput : ImageInput {
  int frames = 0;
  Frame last;
  void newFrameReady(const Frame& f, int) override {
    ++frames;
    last = f;
  }
};

}  // namespace

TEST(LookupFilters, ContrastAndToneCurveMatchHandValues) {
  // Contrast 1.75: ((v/255 - 0.5) * 1.75 + 0.5) * 255, clamped and rounded.
  ContrastFilter contrast(1.75);
  struct Case {
    int in, out;
  } cases[] = {{0, 0}, {64, 16}, {128, 128}, {200, 254}, {255, 255}};
  for (auto c : cases) EXPECT_EQ(contrast.table(0)[c.in], c.out) << c.in;

  // Through a frame: every colour channel, alpha kept.
  auto out = RenderThrough(contrast, Solid(2, 2, 64, 128, 200, 77));
  EXPECT_EQ(out->at(1, 1)[0], 16);
  EXPECT_EQ(out->at(1, 1)[1], 128);
  EXPECT_EQ(out->at(1, 1)[2], 254);
  EXPECT_EQ(out->at(1, 1)[3], 77);

  // A natural cubic spline through (0, 0), (128, 192), (255, 255), worked out by hand: the middle
  // second derivative is (63/127 - 192/128) / (255/3) = -0.011811, zero at both ends.
  ToneCurve bent({{0, 0}, {128, 192}, {255, 255}}, {}, {}, {});
  ToneCurveFilter tone(bent);
  struct Pt {
    int x, y;
  } spline[] = {{0, 0},     {32, 56},   {64, 108},  {100, 160},
                {160, 218}, {191, 235}, {230, 249}, {255, 255}};
  for (auto p : spline)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(tone.table(c)[p.x], p.y, 1) << p.x;

  // Composite after the channel's own curve: red inverted, then the composite halves.
  ToneCurve curves({{0, 0}, {255, 128}}, {{0, 255}, {255, 0}}, {}, {});
  ToneCurveFilter two(curves);
  auto toned = RenderThrough(two, Solid(1, 1, 255, 255, 0));
  EXPECT_EQ(toned->at(0, 0)[0], 0);    // 255 -> 0 -> 0
  EXPECT_EQ(toned->at(0, 0)[1], 128);  // 255 -> 255 -> 128
  EXPECT_EQ(toned->at(0, 0)[2], 0);
}

TEST(ACVReader, IdentityFileMapsToIdentityAndACutFileIsRefused) {
  // Identity in every curve maps every value to itself through the filter.
  auto identity = ToneCurve::parse(ACV({kIdentity, kIdentity, kIdentity, kIdentity}));
  ASSERT_TRUE(identity);
  ToneCurveFilter f(*identity);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(f.table(c)[i], i);
  // A file cut anywhere is refused with a reason.
  auto full = ACV({kIdentity, {{0, 0}, {128, 64}, {255, 255}}});
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::string error;
    EXPECT_FALSE(ToneCurve::parse({full.begin(), full.begin() + n}, &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  // A curve the bundle lacks leaves the identity (and the picker keeps working).
  auto missing = ToneCurveFilter::fromACVNamed("no-such-curve");
  EXPECT_FALSE(missing->loaded());
  EXPECT_EQ(missing->table(1)[77], 77);
}

TEST(GrayscaleContrast, GreyFromLuminanceWithContrast) {
  // 0.5 + 1.5 * (lum - 0.5) with lum = 0.2125 R + 0.7154 G + 0.0721 B, in 0...255.
  struct Case {
    std::uint8_t r, g, b;
    double expected;
  } cases[] = {
      {255, 0, 0, (0.5 + 1.5 * (0.2125 - 0.5)) * 255},  // 17.5
      {0, 255, 0, (0.5 + 1.5 * (0.7154 - 0.5)) * 255},  // 209.9
      {0, 0, 255, 0},                                   // below zero: clamped
      {255, 255, 255, 255},
      {128, 128, 128, (0.5 + 1.5 * (128 / 255.0 - 0.5)) * 255},
  };
  for (auto& c : cases) {
    PixelBuffer out;
    GrayscaleContrast(*Solid(1, 1, c.r, c.g, c.b, 40), out, 1.5);
    EXPECT_NEAR(out.at(0, 0)[0], c.expected, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out.at(0, 0)[0], out.at(0, 0)[1]);
    EXPECT_EQ(out.at(0, 0)[0], out.at(0, 0)[2]);
    EXPECT_EQ(out.at(0, 0)[3], 255);
  }
  // Middle grey stays middle grey whatever the intensity.
  for (double k : {0.5, 1.5, 4.0}) {
    PixelBuffer out;
    GrayscaleContrast(*Solid(1, 1, 128, 128, 128), out, k);
    EXPECT_NEAR(out.at(0, 0)[0], 127.5 + k * 0.5, 1) << k;
  }
}

TEST(Blur, SeparableGaussianOnAnImpulse) {
  // sigma 1: taps to 3 (where exp(-r^2/2) stays above 1/256); weights e^0, e^-0.5, e^-2, e^-4.5
  // over their sum 2.505948: centre 0.399050, next 0.242036, diagonal next 0.058581.
  auto k = GaussianKernel(1.0);
  ASSERT_EQ(k.size(), 7u);
  unsigned sum = 0;
  for (auto w : k) sum += w;
  EXPECT_EQ(sum, 256u);
  auto impulse = Solid(9, 9, 0, 0, 0);
  std::fill_n(impulse->at(4, 4), 3, 255);
  PixelBuffer out;
  GaussianBlur(*impulse, out, 1.0);
  EXPECT_NEAR(out.at(4, 4)[0], 255 * 0.399050 * 0.399050, 1);  // 40.6
  EXPECT_NEAR(out.at(5, 4)[0], 255 * 0.399050 * 0.242036, 1);  // 24.6
  EXPECT_NEAR(out.at(4, 3)[1], 255 * 0.399050 * 0.242036, 1);
  EXPECT_NEAR(out.at(5, 5)[2], 255 * 0.242036 * 0.242036, 1);  // 14.9
  EXPECT_EQ(out.at(0, 0)[0], 0);
  EXPECT_EQ(out.at(4, 4)[3], 255);
  // A flat picture stays exactly flat, edges included.
  PixelBuffer flat;
  GaussianBlur(*Solid(5, 3, 90, 10, 200), flat, 2.0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(flat.at(x, y)[0], 90);
}

TEST(Blur, SelectiveBlurKeepsTheCircleSharp) {
  // Columns alternating white and black. With sigma 2 the blurred value is 255 times the share
  // of the even taps: (1 + 2(e^-0.5 + e^-2 + e^-4.5)) / 5.00782 = 0.50034, so 127.6 on a white
  // column and 127.4 on a black one.
  auto stripes = Solid(64, 64, 0, 0, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; x += 2) std::fill_n(stripes->at(x, y), 3, 255);
  SelectiveBlurFilter blur;
  blur.setExcludeCircleRadius(0.25);
  blur.setExcludeCirclePoint({0.5, 0.5});
  blur.setBlurRadiusInPixels(2);
  auto out = RenderThrough(blur, stripes);
  // The centre and anything within radius - soft edge (16 - 5 pixels) stay as they were.
  for (int x = 28; x < 36; ++x) EXPECT_EQ(out->at(x, 32)[0], x % 2 == 0 ? 255 : 0) << x;
  EXPECT_EQ(out->at(32, 22)[0], 255);
  // Far outside (and away from the picture's edges): fully blurred.
  EXPECT_NEAR(out->at(10, 10)[0], 127.6, 1);
  EXPECT_NEAR(out->at(11, 53)[0], 127.4, 1);
  // In the soft edge (14 pixels out, between 11 and 16): partly blurred.
  int v = out->at(32 + 14, 32)[0];
  EXPECT_GT(v, 140);
  EXPECT_LT(v, 255);
  // Blur radius 0 passes the picture through untouched; a moved circle moves the sharp area.
  blur.setBlurRadiusInPixels(0);
  EXPECT_EQ(RenderThrough(blur, stripes), Frame(stripes));
  blur.setBlurRadiusInPixels(2);
  blur.setExcludeCirclePoint({0.1, 0.1});
  out = RenderThrough(blur, stripes);
  EXPECT_EQ(out->at(6, 6)[0], 255);
  EXPECT_NEAR(out->at(32, 32)[0], 127.6, 1.5);
}

TEST(Chain, CropRotateAndLinking) {
  // A 4 x 8 picture whose rows are numbered in red: the crop (0, 0, 1, 0.75) keeps rows 0-5.
  auto rows = std::make_shared<PixelBuffer>(4, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) {
      auto* p = rows->at(x, y);
      p[0] = std::uint8_t(y);
      p[1] = std::uint8_t(x);
      p[2] = 0;
      p[3] = 255;
    }
  CropFilter crop({0, 0, 1, 0.75});
  auto square = RenderThrough(crop, rows);
  ASSERT_EQ(square->width, 4);
  ASSERT_EQ(square->height, 6);
  EXPECT_EQ(square->at(3, 5)[0], 5);
  EXPECT_EQ(square->at(3, 5)[1], 3);

  // Turning a 2 x 1 picture [A B]: left (counter-clockwise) puts B on top, right puts A on top.
  auto ab = std::make_shared<PixelBuffer>(2, 1);
  ab->at(0, 0)[0] = 1;
  ab->at(1, 0)[0] = 2;
  ab->at(0, 0)[3] = ab->at(1, 0)[3] = 255;
  auto left = RotateFrame(ab, ImageRotationMode::RotateLeft);
  ASSERT_EQ(left->width, 1);
  ASSERT_EQ(left->height, 2);
  EXPECT_EQ(left->at(0, 0)[0], 2);
  EXPECT_EQ(left->at(0, 1)[0], 1);
  auto right = RotateFrame(ab, ImageRotationMode::RotateRight);
  EXPECT_EQ(right->at(0, 0)[0], 1);
  EXPECT_EQ(right->at(0, 1)[0], 2);
  auto half = RotateFrame(ab, ImageRotationMode::Rotate180);
  EXPECT_EQ(half->at(0, 0)[0], 2);
  EXPECT_EQ(RotateFrame(ab, ImageRotationMode::NoRotation), Frame(ab));

  // A target linked twice is fed once; removeAllTargets stops the flow; each keeps its output.
  auto source = std::make_shared<PictureSource>(Frame(Solid(2, 2, 10, 20, 30)));
  auto pass = std::make_shared<PassThroughFilter>();
  auto sink = std::make_shared<CountingInput>();
  source->addTarget(pass);
  source->addTarget(pass);
  pass->addTarget(sink);
  pass->addTarget(sink, 0);
  EXPECT_EQ(source->targets().size(), 1u);
  source->processImage();
  EXPECT_EQ(pass->framesRendered(), 1u);
  EXPECT_EQ(sink->frames, 1);
  Frame captured;
  pass->captureNextFrame([&](const Frame& f) { captured = f; });
  source->processImage();
  EXPECT_EQ(captured, source->frame());
  source->removeAllTargets();
  source->processImage();
  EXPECT_EQ(sink->frames, 2);
  EXPECT_EQ(pass->currentFrame(), source->frame());

  // The preview shows its input turned; the image read back keeps the colours.
  auto preview = std::make_shared<FilterPreviewView>(Rect{0, 0, 10, 10});
  preview->setInputRotation(ImageRotationMode::RotateRight);
  preview->newFrameReady(ab, 0);
  ASSERT_TRUE(preview->shownFrame());
  EXPECT_EQ(preview->shownFrame()->height, 2);
  auto image = pass->imageFromCurrentFramebuffer();
  ASSERT_TRUE(image);
  auto back = PixelBuffer::fromImage(*image);
  EXPECT_EQ(back->at(1, 1)[0], 10);
  EXPECT_EQ(back->at(1, 1)[1], 20);
  EXPECT_EQ(back->at(1, 1)[2], 30);
  // Oriented reading: Down turns the picture half round.
  auto src2 = std::make_shared<PictureSource>(Frame(ab));
  src2->processImage();
  auto down = PixelBuffer::fromImage(*src2->imageFromCurrentFramebuffer(ImageOrientation::Down));
  EXPECT_EQ(down->at(0, 0)[0], 2);
}
