// Makes the application's pictures and tone curves under Resources/ (see
// tools/resources/README.md).
//
//   tavri-make-resources images DIR   every picture at 1x and 2x ("name.png", "name@2x.png")
//   tavri-make-resources curves DIR   the seven tone-curve files ("name.acv")
//   tavri-make-resources voice IN.wav OUT.mp3
//                                     a spoken WAV (22050 Hz) encoded as the application encodes
//                                     its recordings (through a recording-format file and
//                                     LameWrapper)
//
// One style throughout: the tutorial red RGB(233, 58, 54), white, and the icon font's shapes.
#include <cairo.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/foundation/file_util.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/text.h"
#include "Platform/graphics/tone_curve.h"
#include "Platform/media/caf_writer.h"
#include "Voice/LameWrapper.h"

using namespace platform;

namespace {

// Red is the pages' background, dark red the shadows and badges, and grey the inactive thumb and
// the placeholder icons.
const Color kRed = Color::rgb255(233, 58, 54);
const Color kDarkRed = Color::rgb255(204, 33, 28);
const Color kWhite = Color::white();
const Color kGrey = Color::rgb255(193, 193, 193);

// ---------------------------------------------------------------------------------------------
// Drawing helpers

// An icon glyph centred on `c`.
void Icon(DrawingContext& g, const std::string& name, Point c, double size, const Color& color) {
  // The box is the measured text widened by 4 points on each side and still centred on `c`, so the
  // glyph's middle lands on `c` at any size.
  const std::string glyph = IconGlyph(name);
  TextStyle style;
  style.font = Font::iconFont(size);
  style.color = color;
  style.alignment = TextAlignment::Center;
  const Size s = MeasureText(glyph, style, 0);
  g.drawText(glyph, Rect{c.x - s.width / 2 - 4, c.y - s.height / 2, s.width + 8, s.height}, style);
}

// Wrapped, centred text from the top of `r`; answers its height.
double Text(DrawingContext& g, const std::string& text, const Rect& r, double size, bool bold,
            const Color& color) {
  TextStyle style;
  style.font = bold ? Font::boldSystemFont(size) : Font::systemFont(size);
  style.color = color;
  style.alignment = TextAlignment::Center;
  // With zero lines the text wraps over as many lines as `r` allows; the height returned is that
  // of the text actually drawn.
  style.numberOfLines = 0;
  return g.drawText(text, r, style).height;
}

// The word mark: a microphone and "TAVRI", centred in `r`.
void WordMark(DrawingContext& g, const Rect& r, double size, const Color& color) {
  TextStyle style;
  style.font = Font::boldSystemFont(size);
  style.color = color;
  const Size word = MeasureText("TAVRI", style, 0);
  const double mic = size * 0.8;
  // The total width is the microphone (0.8·size) plus a gap (0.2·size) plus the word. At size 20
  // that is 16 + 4 + word width, and that whole width is centred in `r`.
  const double width = mic + size * 0.2 + word.width;
  const double x = r.x() + (r.width() - width) / 2;
  const double cy = r.y() + r.height() / 2;
  Icon(g, "fa-microphone", {x + mic / 2, cy}, mic, color);
  g.drawText("TAVRI", Rect{x + mic + size * 0.2, cy - word.height / 2, word.width + 2, word.height},
             style);
}

struct Picture {
  std::string name;  // with extension: ".png" or ".jpg"
  Size size;
  std::function<void(DrawingContext&, Size)> draw;
};

bool Write(const std::string& dir, const Picture& p, double scale) {
  // The drawing works in points and the bitmap is scaled, so the same draw function gives the 1x
  // and the 2x file.
  BitmapContext bitmap(p.size, scale);
  p.draw(bitmap.context(), p.size);
  auto image = bitmap.takeImage();
  const auto dot = p.name.find_last_of('.');
  const std::string stem = p.name.substr(0, dot), ext = p.name.substr(dot);
  const std::string path = JoinPath(dir, stem + (scale > 1 ? "@2x" : "") + ext);
  // JPEG at quality 0.9 for ".jpg", otherwise PNG. Empty data is reported as a write failure.
  const std::vector<std::uint8_t> bytes = ext == ".jpg" ? image->jpegData(0.9) : image->pngData();
  std::string error;
  if (bytes.empty() || !WriteFileAtomically(path, Bytes(bytes), 0644, &error)) {
    std::fprintf(stderr, "cannot write %s %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Tone curves

struct NamedCurve {
  const char* name;
  ToneCurve curve;
};

// Each point maps an input level 0..255 to an output level, and `id` is the straight line. The
// names are both the file names and the keys in ApplyLook's table, so a name changed here but not
// there leaves that thumbnail unfiltered.
std::vector<NamedCurve> Curves() {
  using P = std::vector<CurvePoint>;
  const P id = {{0, 0}, {255, 255}};
  return {
      // Cross-processed film: strong red and green S-curves, blue lifted in the shadows.
      {"crossprocess",
       ToneCurve(id, P{{0, 0}, {64, 44}, {192, 222}, {255, 255}},
                 P{{0, 0}, {64, 54}, {192, 214}, {255, 255}}, P{{0, 34}, {255, 222}})},
      // Warm and faded: raised blacks, soft whites, a touch of red.
      {"02", ToneCurve(P{{0, 26}, {128, 138}, {255, 238}}, P{{0, 0}, {128, 144}, {255, 255}}, id,
                       P{{0, 0}, {128, 112}, {255, 255}})},
      // Crisp and cool: more contrast, blue up, red down.
      {"17", ToneCurve(P{{0, 0}, {64, 44}, {192, 212}, {255, 255}},
                       P{{0, 0}, {128, 118}, {255, 255}}, id, P{{0, 16}, {128, 142}, {255, 255}})},
      // Sea water: cyan mid-tones, red held back.
      {"aqua", ToneCurve(id, P{{0, 0}, {128, 100}, {255, 228}}, P{{0, 10}, {128, 150}, {255, 255}},
                         P{{0, 30}, {128, 162}, {255, 255}})},
      // Sunset: red and yellow up, blue down.
      {"yellow-red",
       ToneCurve(id, P{{0, 20}, {128, 172}, {255, 255}}, P{{0, 0}, {128, 140}, {255, 250}},
                 P{{0, 0}, {128, 88}, {255, 200}})},
      // Matte print: lifted blacks, lowered whites, a green cast.
      {"06", ToneCurve(P{{0, 42}, {64, 74}, {192, 198}, {255, 228}}, id,
                       P{{0, 0}, {128, 134}, {255, 255}}, P{{0, 22}, {255, 218}})},
      // Purple shadows, green highlights.
      {"purple-green",
       ToneCurve(id, P{{0, 30}, {128, 120}, {255, 236}},
                 P{{0, 0}, {96, 78}, {192, 212}, {255, 255}}, P{{0, 44}, {128, 140}, {255, 218}})},
  };
}

// ---------------------------------------------------------------------------------------------
// Filter thumbnails: one sample scene, each with its filter's look.

void SampleScene(DrawingContext& g, Size s) {
  // Every shape is placed as a fraction of `s`: sky over the top 65 %, a sun, a hill edge, a
  // ground strip and a red marker. The scene therefore fits any square size.
  g.fillLinearGradient({0, 0, s.width, s.height * 0.65}, Color::rgb255(74, 150, 222),
                       Color::rgb255(196, 226, 246));
  g.setFillColor(Color::rgb255(255, 214, 90));
  g.fillEllipse({s.width * 0.58, s.height * 0.14, s.width * 0.26, s.width * 0.26});
  g.setFillColor(Color::rgb255(92, 164, 82));
  g.beginPath();
  g.moveTo(0, s.height * 0.62);
  g.curveTo(s.width * 0.3, s.height * 0.48, s.width * 0.6, s.height * 0.72, s.width,
            s.height * 0.56);
  g.lineTo(s.width, s.height);
  g.lineTo(0, s.height);
  g.closePath();
  g.fillPath();
  g.setFillColor(Color::rgb255(58, 112, 60));
  g.fillRect({0, s.height * 0.84, s.width, s.height * 0.16});
  Icon(g, "fa-map-marker", {s.width * 0.32, s.height * 0.6}, s.width * 0.34, kRed);
}

void ApplyLook(DrawingContext& g, Size s, int index, const std::vector<NamedCurve>& curves) {
  // Reads and rewrites the bitmap's pixels in place. The flush makes pending drawing land in
  // memory first, and the mark_dirty call at the end tells cairo the memory changed behind its
  // back.
  cairo_surface_t* target = cairo_get_target(g.cairo());
  cairo_surface_flush(target);
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  unsigned char* px = cairo_image_surface_get_data(target);
  // Filter index 0..9 to curve name. Null means no curve: index 0 stays unfiltered, and indexes 1
  // and 4 are computed below.
  static const char* kCurveOf[10] = {nullptr, nullptr, "crossprocess", "02", nullptr,
                                     "17",    "aqua",  "yellow-red",   "06", "purple-green"};
  const ToneCurve* curve = nullptr;
  if (kCurveOf[index]) {
    for (const auto& c : curves) {
      if (std::string(c.name) == kCurveOf[index]) curve = &c.curve;
    }
  }
  for (int y = 0; y < h; ++y) {
    // Rows are `stride` bytes apart, which may be more than w·4. Each pixel is read as a 32-bit
    // word with alpha in the top byte, then red, green and blue.
    auto* row = reinterpret_cast<std::uint32_t*>(px + y * stride);
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = row[x];
      auto r = std::uint8_t(p >> 16), gr = std::uint8_t(p >> 8), b = std::uint8_t(p);
      if (index == 1) {  // contrast 1.75
        auto con = [](std::uint8_t v) {
          // Stretches about the middle, 127.5: v=200 gives 72.5·1.75+127.5 ≈ 254, and v=50 gives
          // about −8, which is clamped to 0.
          return std::uint8_t(std::clamp((v - 127.5) * 1.75 + 127.5, 0.0, 255.0));
        };
        r = con(r), gr = con(gr), b = con(b);
      } else if (index == 4) {  // grey with more contrast
        // Weighted luminance 0.299/0.587/0.114, then a 1.5 stretch about the middle, copied into
        // all three channels.
        const double l = 0.299 * r + 0.587 * gr + 0.114 * b;
        const auto v = std::uint8_t(std::clamp((l - 127.5) * 1.5 + 127.5, 0.0, 255.0));
        r = gr = b = v;
      } else if (curve) {
        curve->apply(r, gr, b);
      }
      // Alpha is kept as it was; only the colour bytes are replaced.
      row[x] = (p & 0xFF000000u) | (std::uint32_t(r) << 16) | (std::uint32_t(gr) << 8) | b;
    }
  }
  cairo_surface_mark_dirty(target);
  (void)s;
}

// ---------------------------------------------------------------------------------------------
// Tutorial pages: 320 points wide, drawn on the tutorial red.

struct PageText {
  std::string title, body;
};

// Fills the whole page red, puts the title 28 points from the top, and lets the body run from
// `bodyTop` to the bottom.
void PageFrame(DrawingContext& g, Size s, const PageText& t, double bodyTop) {
  g.setFillColor(kRed);
  g.fillRect({0, 0, s.width, s.height});
  Text(g, t.title, {20, 28, s.width - 40, 40}, 24, true, kWhite);
  Text(g, t.body, {30, bodyTop, s.width - 60, s.height - bodyTop}, 16, false, kWhite);
}

// A dark red copy offset by (3, 5) is drawn first, so it shows as a shadow under the white disc.
void Disc(DrawingContext& g, Point c, double radius) {
  g.setFillColor(kDarkRed);
  g.fillEllipse({c.x - radius + 3, c.y - radius + 5, radius * 2, radius * 2});
  g.setFillColor(kWhite);
  g.fillEllipse({c.x - radius, c.y - radius, radius * 2, radius * 2});
}

void PageRecord(DrawingContext& g, Size s, const PageText& t) {
  PageFrame(g, s, t, 270);
  Disc(g, {160, 170}, 78);
  Icon(g, "fa-microphone", {160, 166}, 92, kRed);
  // The 15-second badge.
  g.setFillColor(kDarkRed);
  // Badge at the disc's lower right; the "15s" text box sits 13 points down inside it.
  g.fillEllipse({206, 206, 46, 46});
  Text(g, "15s", {206, 219, 46, 20}, 15, true, kWhite);
}

void PageMap(DrawingContext& g, Size s, const PageText& t) {
  PageFrame(g, s, t, 270);
  Disc(g, {160, 170}, 78);
  g.setStrokeColor(Color::rgb255(240, 200, 198));
  g.setLineWidth(2);
  for (double y : {136.0, 170.0, 204.0}) {
    g.beginPath();
    g.moveTo(96, y);
    g.lineTo(224, y);
    g.strokePath();
  }
  Icon(g, "fa-map-marker", {130, 150}, 44, kRed);
  Icon(g, "fa-map-marker", {188, 132}, 36, kRed);
  Icon(g, "fa-map-marker", {176, 196}, 50, kRed);
  Icon(g, "fa-play-circle-o", {130, 208}, 26, kDarkRed);
}

void PageLike(DrawingContext& g, Size s, const PageText& t) {
  PageFrame(g, s, t, 270);
  Disc(g, {160, 170}, 78);
  Icon(g, "fa-bullhorn", {160, 156}, 70, kRed);
  Icon(g, "fa-thumbs-up", {190, 212}, 30, kDarkRed);
  Icon(g, "fa-comment", {130, 214}, 26, kDarkRed);
}

// The sound page leaves the face button's place (centre 160, 140) free: a ring marks it.
void PageListen(DrawingContext& g, Size s, const PageText& t) {
  PageFrame(g, s, t, 270);
  g.setStrokeColor(kWhite);
  g.setLineWidth(3);
  // Two rings around (160, 140) with radii 38 and 50; the outer one is drawn at half opacity.
  g.strokeEllipse({160 - 38, 140 - 38, 76, 76});
  g.setAlpha(0.5);
  g.strokeEllipse({160 - 50, 140 - 50, 100, 100});
  g.setAlpha(1);
  Icon(g, "fa-volume-up", {82, 140}, 30, kWhite);
  Icon(g, "fa-headphones", {238, 140}, 30, kWhite);
}

void PageStart(DrawingContext& g, Size s, const PageText& t) {
  // The last page is shorter (300 high), so its body starts higher, at 196.
  PageFrame(g, s, t, 196);
  Disc(g, {160, 122}, 46);
  WordMark(g, {114, 106, 92, 32}, 17, kRed);
}

// Same order as the drawing functions in Pictures, and kPagesJa below follows that order too. The
// Japanese texts break their own lines with "\n".
const PageText kPagesEn[5] = {
    {"Post your voice",
     "Record up to 15 seconds of your voice and post it right where you are. Add a photo if you "
     "like."},
    {"Listen around you",
     "Voices posted nearby appear as pins on the map. Play them one after another."},
    {"Shout to like",
     "Like a voice by shouting into the mic: the louder, the stronger. Reply with a voice comment "
     "and follow the people you like."},
    {"Hear a voice", "Every pin on the map holds a voice like this one. Tap the face to play it."},
    {"Let's start!", "Create your account, or log in with Twitter or Facebook."},
};

const PageText kPagesJa[5] = {
    {"声を投稿しよう",
     "15秒までの声を録音して、\n今いる場所に投稿しよう。\n写真を添えることもできます。"},
    {"まわりの声を聴こう",
     "近くで投稿された声が\n地図のピンになって現れます。\n次々に再生してみよう。"},
    {"叫んでいいね",
     "マイクに叫ぶと「いいね」。\n声が大きいほど強いいいねに！\n声でコメントしたり、\n好きな人をフ"
     "ォローしたりも。"},
    {"声を聴いてみよう", "地図のピンには\nこんな声が入っています。\n顔をタップして再生しよう。"},
    {"さあ、はじめよう！", "アカウントを作るか、\nTwitterかFacebookで\nログインしてください。"},
};

// Filter thumbnails keep a reference to `curves`, so `curves` must outlive the returned list;
// MakeImages keeps it alive for the whole loop.
std::vector<Picture> Pictures(const std::vector<NamedCurve>& curves) {
  std::vector<Picture> out;
  auto add = [&](std::string name, Size size, std::function<void(DrawingContext&, Size)> draw) {
    out.push_back({std::move(name), size, std::move(draw)});
  };

  // Navigation bar (on the red bar, tinted white or drawn white).
  add("header_logo.png", {96, 30}, [](DrawingContext& g, Size s) {
    WordMark(g, {0, 0, s.width, s.height}, 20, kWhite);
  });
  add("header_my.png", {30, 30}, [](DrawingContext& g, Size s) {
    Icon(g, "fa-user", {15, 15}, 24, kWhite);
  });
  add("header_reload.png", {30, 30}, [](DrawingContext& g, Size s) {
    Icon(g, "fa-refresh", {15, 15}, 22, kWhite);
  });
  add("header_info.png", {30, 30}, [](DrawingContext& g, Size s) {
    Icon(g, "fa-bell", {15, 15}, 22, kWhite);
  });
  // Drawn with its own colours: a white pill with a red microphone and plus.
  add("header_new.png", {44, 30}, [](DrawingContext& g, Size s) {
    g.setFillColor(kWhite);
    g.beginPath();
    g.addRoundedRect({1, 2, 42, 26}, 13);
    g.fillPath();
    Icon(g, "fa-microphone", {18, 15}, 19, kRed);
    Icon(g, "fa-plus", {31, 15}, 11, kRed);
  });

  // Recording panel microphone (drawn on the red panel).
  add("record_logo.png", {106, 56}, [](DrawingContext& g, Size s) {
    Icon(g, "fa-microphone", {53, 28}, 54, kWhite);
  });

  // Slider thumbs of the player bars.
  auto thumb = [](const Color& ring) {
    // Each call returns its own drawing, with the ring colour copied in, so the red and grey
    // thumbs differ only in the ring.
    return [ring](DrawingContext& g, Size s) {
      g.setFillColor(Color::rgb255(0, 0, 0, 0.18));
      g.fillEllipse({3, 4, 18, 18});
      g.setFillColor(kWhite);
      g.fillEllipse({3, 2.5, 18, 18});
      g.setStrokeColor(ring);
      g.setLineWidth(3);
      g.strokeEllipse({4.5, 4, 15, 15});
    };
  };
  add("controller.png", {24, 24}, thumb(kRed));
  add("controller_off.png", {24, 24}, thumb(kGrey));

  // Placeholders.
  // The photo slots of posts, comments and the author's card are 320 x 120: the art has their
  // shape, so filling a slot shows all of it.
  add("noimage.png", {320, 120}, [](DrawingContext& g, Size s) {
    g.setFillColor(Color::rgb255(238, 236, 234));
    g.fillRect({0, 0, s.width, s.height});
    Icon(g, "fa-picture-o", {160, 56}, 64, kGrey);
    Icon(g, "fa-ban", {192, 92}, 26, kGrey);
  });
  add("no_face_image.png", {80, 80}, [](DrawingContext& g, Size s) {
    g.setFillColor(Color::rgb255(222, 220, 218));
    g.fillRect({0, 0, s.width, s.height});
    Icon(g, "fa-user", {40, 46}, 66, kWhite);
  });

  // Re-login splash (on a light beige background).
  add("logo.png", {170, 44}, [](DrawingContext& g, Size s) {
    WordMark(g, {0, 0, s.width, s.height}, 30, kRed);
  });

  // Tutorial.
  add("TutorialFace.png", {40, 40}, [](DrawingContext& g, Size s) {
    g.setFillColor(kWhite);
    g.fillRect({0, 0, s.width, s.height});
    Icon(g, "fa-smile-o", {20, 20}, 36, kRed);
  });
  using PageDraw = void (*)(DrawingContext&, Size, const PageText&);
  const PageDraw pages[5] = {PageRecord, PageMap, PageLike, PageListen, PageStart};
  for (int i = 0; i < 5; ++i) {
    // Pages 1 to 4 are 320 × 440 and page 5 is 320 × 300. Each page is made as "tutorial_0N.png"
    // in English and "tutorial_jp0N.png" in Japanese.
    const Size size = i == 4 ? Size{320, 300} : Size{320, 440};
    const PageDraw draw = pages[i];
    const PageText en = kPagesEn[i], ja = kPagesJa[i];
    add("tutorial_0" + std::to_string(i + 1) + ".png", size,
        [draw, en](DrawingContext& g, Size s) { draw(g, s, en); });
    add("tutorial_jp0" + std::to_string(i + 1) + ".png", size,
        [draw, ja](DrawingContext& g, Size s) { draw(g, s, ja); });
  }

  // Camera and filter picker.
  for (int i = 0; i < 10; ++i) {
    // Files are numbered from 1 ("1.jpg" to "10.jpg"), while ApplyLook takes the index from 0.
    add(std::to_string(i + 1) + ".jpg", {60, 60}, [i, &curves](DrawingContext& g, Size s) {
      SampleScene(g, s);
      ApplyLook(g, s, i, curves);
    });
  }
  // An 8 × 8 tile: lighter squares at the top left and bottom right, each with a brighter top row,
  // so repeating it gives a woven texture.
  add("micro_carbon.png", {8, 8}, [](DrawingContext& g, Size s) {
    g.setFillColor(Color::rgb255(30, 30, 30));
    g.fillRect({0, 0, 8, 8});
    g.setFillColor(Color::rgb255(44, 44, 44));
    g.fillRect({0, 0, 4, 4});
    g.fillRect({4, 4, 4, 4});
    g.setFillColor(Color::rgb255(52, 52, 52));
    g.fillRect({0, 0, 4, 1});
    g.fillRect({4, 4, 4, 1});
  });
  // As high as the picker's bottom bar (the top bar shows its upper part): no seam repeats.
  add("photo_bar.png", {8, 100}, [](DrawingContext& g, Size s) {
    g.fillLinearGradient({0, 0, s.width, s.height}, Color::rgb255(58, 58, 58),
                         Color::rgb255(24, 24, 24));
    g.setFillColor(Color::rgb255(80, 80, 80));
    g.fillRect({0, 0, s.width, 1});
  });
  add("camera-icon.png", {40, 40}, [](DrawingContext& g, Size s) {
    Icon(g, "fa-camera", {20, 20}, 30, kWhite);
  });
  add("focus-crosshair.png", {80, 80}, [](DrawingContext& g, Size s) {
    // Pass 0 draws a wide, translucent dark stroke and pass 1 a thin white one over it, so the
    // marks show on both light and dark photos.
    for (int pass = 0; pass < 2; ++pass) {
      g.setStrokeColor(pass == 0 ? Color::rgb255(0, 0, 0, 0.35) : kWhite);
      g.setLineWidth(pass == 0 ? 3.5 : 1.5);
      g.strokeRect({6, 6, 68, 68});
      g.beginPath();
      for (auto [x0, y0, x1, y1] : {std::array<double, 4>{40, 6, 40, 14},
                                    {40, 66, 40, 74},
                                    {6, 40, 14, 40},
                                    {66, 40, 74, 40}}) {
        g.moveTo(x0, y0);
        g.lineTo(x1, y1);
      }
      g.strokePath();
    }
  });
  return out;
}

int MakeImages(const std::string& dir) {
  std::string error;
  if (!CreateDirectories(dir, 0755, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto curves = Curves();
  for (const Picture& p : Pictures(curves)) {
    // Each picture is written at 1x and then 2x. The first failure ends the run with 1, leaving
    // any files already written in place.
    if (!Write(dir, p, 1) || !Write(dir, p, 2)) return 1;
  }
  return 0;
}

int MakeCurves(const std::string& dir) {
  std::string error;
  if (!CreateDirectories(dir, 0755, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const NamedCurve& c : Curves()) {
    const std::string path = JoinPath(dir, std::string(c.name) + ".acv");
    // One "name.acv" file per curve from its encoded bytes; the first failed write ends with 1.
    if (!WriteFileAtomically(path, Bytes(c.curve.encode()), 0644, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

// The recordings the application encodes are 22050 Hz stereo with the voice on the left channel,
// and the encoder amplifies them 9.54 times; a synthesized voice is levelled so that after that
// gain its peak stands at 90 % of full scale.
int MakeVoice(const std::string& wavPath, const std::string& mp3Path) {
  constexpr double kEncoderGain = 9.54;
  SF_INFO info{};
  SNDFILE* in = sf_open(wavPath.c_str(), SFM_READ, &info);
  if (!in) {
    std::fprintf(stderr, "cannot read %s: %s\n", wavPath.c_str(), sf_strerror(nullptr));
    return 1;
  }
  // Frames are interleaved, so the buffer holds frames × channels samples.
  std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
  const sf_count_t read = sf_readf_float(in, samples.data(), info.frames);
  sf_close(in);
  // Any rate other than 22050 Hz, or nothing read, is refused before anything is written.
  if (info.samplerate != 22050 || read <= 0) {
    std::fprintf(stderr, "%s: need 22050 Hz audio (got %d Hz, %lld frames)\n", wavPath.c_str(),
                 info.samplerate, static_cast<long long>(read));
    return 1;
  }
  std::vector<float> stereo(std::size_t(read) * 2);
  float peak = 0;
  for (sf_count_t i = 0; i < read; ++i) {
    // Only the first channel of each frame is measured, and only it is used below.
    peak = std::max(peak, std::abs(samples[std::size_t(i) * std::size_t(info.channels)]));
  }
  // The level puts the peak at 0.9 ÷ 9.54 of full scale. A peak of 0.5 gives a level of about
  // 0.189, so the new peak is about 0.094, and after the encoder's 9.54 gain about 0.9. Silent
  // input gives a level of 0 and stays silent.
  const float level = peak > 0 ? float(0.9 / kEncoderGain) / peak : 0;
  for (sf_count_t i = 0; i < read; ++i) {
    const float v = samples[std::size_t(i) * std::size_t(info.channels)] * level;
    // The same scaled sample is written to both stereo channels.
    stereo[std::size_t(i) * 2] = stereo[std::size_t(i) * 2 + 1] = v;
  }
  char tmpl[] = "/tmp/tavri-voice-XXXXXX";
  // mkdtemp replaces the X's and creates a directory with a unique name, so runs at the same time
  // do not share a file.
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string caf = std::string(tmpl) + "/voice.caf";
  AudioRecorderSettings settings;
  settings.sampleRate = 22050;
  settings.numberOfChannels = 2;
  MediaError error;
  {
    // The writer lives only in this block, so it is closed and destroyed before the conversion
    // reads the file.
    auto writer = CafWriter::Create(caf, settings, &error);
    if (!writer || !writer->write(stereo.data(), std::size_t(read)) || !writer->close()) {
      std::fprintf(stderr, "cannot write %s\n", caf.c_str());
      return 1;
    }
  }
  // After conversion the temporary file and its directory are removed.
  LameWrapper::convertCafToMP3(caf, mp3Path);
  ::unlink(caf.c_str());
  ::rmdir(tmpl);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The verb and the argument count must both match; anything else prints the usage and exits with
  // 2.
  if (argc == 3 && std::string(argv[1]) == "images") return MakeImages(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "curves") return MakeCurves(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "voice") return MakeVoice(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: tavri-make-resources images|curves DIR\n"
               "       tavri-make-resources voice IN.wav OUT.mp3\n");
  return 2;
}
