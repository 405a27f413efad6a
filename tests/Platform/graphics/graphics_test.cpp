#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/pango_text.h"
#include "Platform/graphics/text.h"

using namespace platform;

namespace {

bool Near(const Color& a, const Color& b, double tol = 0.02) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

TEST(IconFont, GlyphNamesFromThePackageTable) {
  EXPECT_EQ(IconCodePoint("fa-check"), char32_t(0xF00C));
  EXPECT_EQ(IconCodePoint("fa-times"), char32_t(0xF00D));
  EXPECT_EQ(IconCodePoint("fa-chain-broken"), char32_t(0xF127));
  EXPECT_EQ(IconGlyph("fa-play"), "\xEF\x81\x8B");  // U+F04B
  EXPECT_FALSE(IconCodePoint("fa-no-such-glyph"));
  EXPECT_EQ(IconGlyph("check"), "");
  EXPECT_TRUE(Font::named("FontAwesome", 20).isIcon());
  EXPECT_TRUE(Font::named("HelveticaNeue-Bold", 14).bold);
}

TEST(Image, EncodeDecodeRoundTripsAndKeepsScale) {
  auto red = Image::withColor(Color::rgb255(233, 58, 54), {4, 3}, 2);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixelWidth(), 8);
  EXPECT_EQ(red->size(), (Size{4, 3}));

  auto png = Image::decode(red->pngData(), 2);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size(), (Size{4, 3}));
  EXPECT_TRUE(Near(png->pixelAt(3, 3), Color::rgb255(233, 58, 54)));

  auto jpegBytes = red->jpegData(0.9);
  ASSERT_GT(jpegBytes.size(), 2u);
  auto jpg = Image::decode(jpegBytes);
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->pixelWidth(), 8);
  EXPECT_TRUE(Near(jpg->pixelAt(4, 2), Color::rgb255(233, 58, 54), 0.06));
  // Lower quality gives fewer bytes for a busy picture.
  BitmapContext busy({64, 64}, 1);
  for (int i = 0; i < 64; i += 2) {
    busy.context().setFillColor(Color(i / 64.0, 1 - i / 64.0, 0.5));
    busy.context().fillRect({double(i), 0, 1, 64});
  }
  auto b = busy.image();
  EXPECT_LT(b->jpegData(0.1).size(), b->jpegData(1.0).size());

  auto half = b->resized({16, 16});
  EXPECT_EQ(half->pixelWidth(), 16);
}

TEST(Image, OpaquePngDecodesToOpaqueArgbPixels) {
  // A PNG without alpha (cairo writes one for a 24-bit picture).
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
  cairo_t* cr = cairo_create(rgb);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<std::uint8_t> png;
  cairo_surface_write_to_png_stream(
      rgb,
      [](void* out, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(rgb);
  ASSERT_EQ(png[25], 2) << "colour type: RGB";

  auto image = Image::decode(png, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(cairo_image_surface_get_format(image->surface()), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(image->pixelAt(0, 0), Color::red());
  EXPECT_EQ(image->pixelAt(2, 1), Color::blue());
  // Drawn over a transparent picture, it covers it.
  BitmapContext bc({3, 2}, 1);
  bc.context().drawImage(*image, {0, 0, 3, 2});
  EXPECT_EQ(bc.image()->pixelAt(1, 1), Color::blue());
}

// A CMYK JPEG as print work and some cameras' software save it (Adobe's marker, inverted inks;
// this one holds the colour 200, 40, 120): it decodes to the colour, as the phone shows it, so
// the photo library lists it instead of leaving it out.
TEST(Image, CmykJpegDecodesToItsColour) {
  const std::string hex =
      "ffd8ffee000e41646f626500640000000002ffdb0043000201010101010201010102020202020403020202020504"
      "0403"
      "04060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affdb0043010202"
      "0202"
      "0202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"
      "0a0a"
      "0a0a0a0a0a0a0a0a0a0a0a0affc00014080010001804011100021101031101041100ffc400160001010100000000"
      "0000"
      "00000000000000000409ffc40014100100000000000000000000000000000000ffc4001601010101000000000000"
      "0000"
      "0000000000000709ffc40014110100000000000000000000000000000000ffda000e040100021103110400003f00"
      "b13b"
      "643b4800000000001fffd9";
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    data.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  std::string error;
  auto image = Image::decode(data, 1, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->pixelWidth(), 24);
  EXPECT_EQ(image->pixelHeight(), 16);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{12, 8}, std::pair{23, 15}}) {
    Color c = image->pixelAt(x, y);
    EXPECT_NEAR(c.r * 255, 200, 6);
    EXPECT_NEAR(c.g * 255, 40, 6);
    EXPECT_NEAR(c.b * 255, 120, 6);
    EXPECT_EQ(c.a, 1);
  }
}

// A phone saves its photo as the sensor lay and writes into the Exif data how to turn it (1 to
// 8). Whatever was stored, the picture comes out upright: 32 x 16 with its red corner top left.
TEST(Image, JpegExifOrientationComesOutUpright) {
  // The Exif segment a camera writes: one IFD0 entry, the orientation, in either byte order.
  auto withExif = [](std::vector<std::uint8_t> jpeg, unsigned orientation, bool little,
                     std::uint32_t ifdOffset = 8) {
    auto u16 = [&](std::vector<std::uint8_t>& out, unsigned v) {
      if (little)
        out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
      else
        out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    auto u32 = [&](std::vector<std::uint8_t>& out, std::uint32_t v) {
      if (little) {
        u16(out, v & 0xffff);
        u16(out, v >> 16);
      } else {
        u16(out, v >> 16);
        u16(out, v & 0xffff);
      }
    };
    std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.push_back(little ? 'I' : 'M');
    exif.push_back(little ? 'I' : 'M');
    u16(exif, 42);
    u32(exif, ifdOffset);
    u16(exif, 1);       // one entry
    u16(exif, 0x0112);  // orientation
    u16(exif, 3);       // SHORT
    u32(exif, 1);       // one of them
    u16(exif, orientation);
    u16(exif, 0);
    u32(exif, 0);  // no next IFD
    std::vector<std::uint8_t> out = {0xFF,
                                     0xD8,
                                     0xFF,
                                     0xE1,
                                     std::uint8_t((exif.size() + 2) >> 8),
                                     std::uint8_t(exif.size() + 2)};
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
  };
  // The picture as stored: its size and where its red corner lies.
  enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };
  auto stored = [](int w, int h, Corner red) {
    BitmapContext bc({double(w), double(h)}, 1);
    bc.context().setFillColor(Color::blue());
    bc.context().fillRect({0, 0, double(w), double(h)});
    bc.context().setFillColor(Color::red());
    double x = (red == TopRight || red == BottomRight) ? w - 8 : 0;
    double y = (red == BottomLeft || red == BottomRight) ? h - 8 : 0;
    bc.context().fillRect({x, y, 8, 8});
    return bc.image()->jpegData(0.95);
  };
  struct Case {
    unsigned orientation;
    bool little;
    int w, h;
    Corner red;
  };
  const Case cases[] = {
      {1, false, 32, 16, TopLeft},     {2, false, 32, 16, TopRight},
      {3, false, 32, 16, BottomRight}, {4, true, 32, 16, BottomLeft},
      {5, false, 16, 32, TopLeft},     {6, false, 16, 32, BottomLeft},
      {6, true, 16, 32, BottomLeft},   {7, true, 16, 32, BottomRight},
      {8, false, 16, 32, TopRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (c.little ? " II" : " MM"));
    std::string error;
    auto image =
        Image::decode(withExif(stored(c.w, c.h, c.red), c.orientation, c.little), 1, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelWidth(), 32);
    EXPECT_EQ(image->pixelHeight(), 16);
    EXPECT_TRUE(Near(image->pixelAt(2, 2), Color::red(), 0.15));
    for (auto [x, y] : {std::pair{29, 2}, std::pair{29, 13}, std::pair{2, 13}})
      EXPECT_TRUE(Near(image->pixelAt(x, y), Color::blue(), 0.15)) << x << "," << y;
  }
  // An orientation out of range, or Exif data pointing past its end, leaves the picture as stored.
  for (auto bytes : {withExif(stored(16, 32, BottomLeft), 9, false),
                     withExif(stored(16, 32, BottomLeft), 6, true, 4000)}) {
    auto image = Image::decode(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 16);
    EXPECT_TRUE(Near(image->pixelAt(2, 29), Color::red(), 0.15));
  }
}

TEST(Image, CorruptOrOversizedDataIsAnErrorNotACrash) {
  auto good = Image::withColor(Color::white(), {2, 2})->pngData();
  auto goodJpeg = Image::withColor(Color::white(), {16, 16})->jpegData(0.8);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
  auto truncated = good;
  truncated.resize(40);
  cases.push_back({"truncated png", truncated});
  auto badCrc = good;
  badCrc.at(badCrc.size() - 20) ^= 0xFF;
  cases.push_back({"damaged png", badCrc});
  auto huge = good;  // IHDR claims 100000 x 2
  huge.at(16) = 0;
  huge.at(17) = 0x01;
  huge.at(18) = 0x86;
  huge.at(19) = 0xA0;
  cases.push_back({"png too wide", huge});
  auto jpegHead = goodJpeg;
  jpegHead.resize(20);
  cases.push_back({"truncated jpeg header", jpegHead});
  cases.push_back({"jpeg signature only", {0xFF, 0xD8, 0xFF, 0xE0}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(Image::decode(c.data, 1, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

// A photo larger than the decoding cap comes out at the first of 1/2, 1/4 and 1/8 of its size
// that fits (16400 is over the cap at half), its proportions kept; a picture within the cap keeps
// its size.
TEST(Image, JPEGBeyondTheCapIsDecodedSmaller) {
  struct Case {
    int width, height, decodedWidth, decodedHeight;
  };
  for (const Case& c :
       {Case{8192, 16, 8192, 16}, Case{12000, 40, 6000, 20}, Case{16400, 32, 4100, 8}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, c.height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);  // left half red, right half blue
    cairo_rectangle(cr, 0, 0, c.width / 2.0, c.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, c.width / 2.0, 0, c.width / 2.0, c.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto photo = Image::fromSurface(s, 1);
    ASSERT_TRUE(photo);
    std::string error;
    auto decoded = Image::decode(photo->jpegData(0.9), 1, &error);
    photo.reset();
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->pixelWidth(), c.decodedWidth);
    EXPECT_EQ(decoded->pixelHeight(), c.decodedHeight);
    const int y = c.decodedHeight / 2;
    EXPECT_TRUE(Near(decoded->pixelAt(c.decodedWidth / 4, y), Color::red(), 0.1));
    EXPECT_TRUE(Near(decoded->pixelAt(c.decodedWidth * 3 / 4, y), Color::blue(), 0.1));
  }
}

TEST(DrawingContext, DashWithoutPositiveLengthDrawsSolid) {
  auto lineWith = [](std::vector<double> dashes) {
    BitmapContext bc({40, 4}, 1);
    auto& ctx = bc.context();
    ctx.setStrokeColor(Color::black());
    ctx.setLineWidth(2);
    ctx.setLineDash(0, dashes);
    ctx.moveTo(0, 2);
    ctx.lineTo(40, 2);
    ctx.strokePath();
    auto img = bc.image();
    int inked = 0;
    for (int x = 0; x < 40; ++x) inked += img->pixelAt(x, 1).a > 0.5;
    return inked;
  };
  EXPECT_EQ(lineWith({}), 40);
  EXPECT_EQ(lineWith({0, 0}), 40);
  EXPECT_EQ(lineWith({-3, 2}), 40);
  EXPECT_EQ(lineWith({10, 10}), 20);
}

TEST(DrawingContext, RoundedClipAndTransformsAndSaveRestore) {
  BitmapContext bc({20, 20}, 2);
  auto& ctx = bc.context();
  ctx.save();
  ctx.clipToRoundedRect({0, 0, 20, 20}, 10);
  ctx.setFillColor(Color::blue());
  ctx.fillRect({0, 0, 20, 20});
  ctx.restore();
  ctx.save();
  ctx.translate(10, 10);
  ctx.setFillColor(Color::red());
  ctx.fillRect({-1, -1, 2, 2});
  ctx.restore();
  auto img = bc.image();
  EXPECT_LT(img->pixelAt(0, 0).a, 0.1);                    // the corner is clipped away
  EXPECT_TRUE(Near(img->pixelAt(10, 20), Color::blue()));  // edge middle inside the circle
  EXPECT_TRUE(Near(img->pixelAt(20, 20), Color::red()));   // translated square in the centre
}

TEST(Text, ReadiedOnAnotherThreadDrawsTheSame) {
  // Each run on a thread of its own: fonts are made for a thread.
  auto draw = [](bool readied) {
    std::vector<std::uint8_t> png;
    Size size;
    std::thread run([&] {
      if (readied)
        PrepareTextDrawing({{"9:41", Font::boldSystemFont(12)}, {"Tutorial", Font::systemFont(17)}},
                           2);
      TextStyle style;
      style.font = Font::systemFont(17);
      size = MeasureText("Tutorial 9:41 日本語", style, 0);
      BitmapContext bc({200, 30}, 2);
      bc.context().drawText("Tutorial 9:41 日本語", Rect{0, 0, 200, 30}, style);
      style.font = Font::boldSystemFont(12);
      bc.context().drawText("9:41", Rect{0, 20, 200, 10}, style);
      png = bc.image()->pngData();
    });
    run.join();
    return std::make_pair(size, png);
  };
  const auto plain = draw(false);
  const auto readied = draw(true);
  EXPECT_GT(plain.first.width, 50);
  EXPECT_EQ(readied.first, plain.first);
  EXPECT_TRUE(readied.second == plain.second) << "the same pixels";
}

TEST(Text, MeasurementWrapsAndLimitsLines) {
  TextStyle s;
  s.font = Font::systemFont(17);
  Size one = MeasureText("Hello", s, 0);
  EXPECT_GT(one.width, 30);
  EXPECT_GT(one.height, 15);
  EXPECT_LT(one.height, 25);
  std::string longText = "one two three four five six seven eight nine ten eleven twelve";
  s.numberOfLines = 0;
  Size wrapped = MeasureText(longText, s, 100);
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GT(wrapped.height, 3 * one.height);
  s.numberOfLines = 2;
  Size two = MeasureText(longText, s, 100);
  EXPECT_NEAR(two.height, 2 * one.height, 3);
  // Japanese text takes the Japanese font and measures as text, not as missing glyphs.
  s.numberOfLines = 1;
  EXPECT_GT(MeasureText("こんにちは", s, 0).width, 4 * 14);
  // Invalid UTF-8 is measured without failing.
  EXPECT_GT(MeasureText(std::string("ab\xff\xfe"), s, 0).width, 0);
}

TEST(Text, ATextWithLineBreaksOfItsOwnKeepsToItsLinesAndEndsInAnEllipsis) {
  // A notice or a profile of several lines in a label of two or three: no more lines are drawn
  // than allowed, and the last one ends in an ellipsis after whole characters.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  struct Case {
    const char* name;
    std::string text;
    int lines;
    std::string kept;  // what comes before the last line, whole
  };
  const Case cases[] = {
      {"three lines in two", "Line one\nLine two\nWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 2, "Line one\n"},
      {"blank lines", "a\n\n\n\nb", 2, "a\n"},
      {"one line", "Aoi\nsecond line", 1, "Aoi"},
      {"a wrapped paragraph first", "WWWWWWWWWWWWWWW\nx\ny\nz", 3, "WWWWWWWWWWWWWWW\nx"},
      {"emoji", "\u6771\u4eac\n" + family + family + family + family + family + family + "\nend", 2,
       "\u6771\u4eac\n"},
  };
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle style;
    style.font = Font::systemFont(14);
    style.numberOfLines = c.lines;
    style.lineBreak = LineBreakMode::TruncateTail;
    TextLayout tl;
    MakeTextLayout(tl, cr, c.text, style, 120);
    EXPECT_EQ(pango_layout_get_line_count(tl.layout), c.lines);
    const std::string laid = pango_layout_get_text(tl.layout);
    const std::string ellipsis = "\u2026";
    ASSERT_GT(laid.size(), ellipsis.size());
    EXPECT_EQ(laid.substr(laid.size() - ellipsis.size()), ellipsis);
    EXPECT_EQ(laid.substr(0, c.kept.size()), c.kept);
    // What is shown of the last line ends between two characters as the user sees them.
    std::string before = laid.substr(0, laid.size() - ellipsis.size());
    while (!before.empty() && before.back() == ' ') before.pop_back();
    const auto ends = CursorPositions(c.text);
    EXPECT_EQ(c.text.compare(0, before.size(), before), 0);
    EXPECT_TRUE(std::find(ends.begin(), ends.end(), before.size()) != ends.end()) << laid;
    // Drawn, nothing falls below the lines measured.
    const Size size = MeasureText(c.text, style, 120);
    BitmapContext bc({120, 200}, 1);
    bc.context().drawText(c.text, Rect{0, 0, 120, 200}, style);
    auto img = bc.image();
    int lastInk = -1;
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x)
        if (img->pixelAt(x, y).a > 0.5) lastInk = y;
    EXPECT_LE(lastInk, size.height);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(Text, BlankLinesAreDrawnWhereTheCaretPlacesThemAtEveryScale) {
  // A profile of paragraphs: the line after three line breaks is drawn on the fourth line, where
  // the caret stands before it, on a 2x screen as on a 1x one.
  const std::string text = "ab\n\n\ncd";
  TextStyle style;
  style.font = Font::systemFont(15);
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  const Rect line = CaretRectAtIndex(text, style, 100, 5);
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    BitmapContext bc({100, 100}, scale);
    bc.context().drawText(text, Rect{0, 0, 100, 100}, style);
    auto img = bc.image();
    int lastInk = -1;
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x)
        if (img->pixelAt(x, y).a > 0.5) lastInk = y;
    ASSERT_GE(lastInk, 0);
    EXPECT_GT(lastInk / scale, line.y());
    EXPECT_LE(lastInk / scale, line.maxY());
  }
}

TEST(Text, AWordTooLongForItsLineBreaksWithoutAHyphen) {
  // The phone's labels break a word that does not fit on a line between two of its characters
  // and draw nothing more: a name or a long word shows no hyphen that it does not hold.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const std::string word = "Marunouchistationvoicespostedaroundtheplaza";
  TextStyle style;
  style.font = Font::systemFont(14);
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  auto glyphs = [](PangoLayout* layout) {
    int n = 0;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
      for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r; r = r->next)
        n += static_cast<PangoGlyphItem*>(r->data)->glyphs->num_glyphs;
    }
    return n;
  };
  for (bool attributed : {false, true}) {
    SCOPED_TRACE(attributed ? "attributed text" : "plain text");
    TextLayout tl;
    if (attributed)
      MakeTextLayout(tl, cr, AttributedString(word), style, 80);
    else
      MakeTextLayout(tl, cr, word, style, 80);
    ASSERT_GT(pango_layout_get_line_count(tl.layout), 2);
    // One glyph a letter: none added at the breaks.
    EXPECT_EQ(glyphs(tl.layout), int(word.size()));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
