/*
 * Compares rendered pictures with golden PNGs and measures the status bar's contrast.
 * MatchesGolden checks the test fonts first, then either rewrites the golden or loads it and
 * counts differing pixels through DifferingPixels, saving the actual and diff pictures on a
 * mismatch. A static initializer points fontconfig at the tests' configuration before any font
 * lookup. StatusBarContrast renders the window and compares the luminance under the bar with its
 * text colour.
 */
#include "support/golden.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/view_controller.h"

namespace testing_support {

namespace {
// Reads the 32-bit pixel straight from the surface's bytes, stepping rows by the stride, which may
// exceed width × 4; nothing checks bounds, so callers keep x and y inside the picture.
std::uint32_t PixelAt(const platform::Image& img, int x, int y) {
  auto* data = cairo_image_surface_get_data(img.surface());
  int stride = cairo_image_surface_get_stride(img.surface());
  return reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x];
}

// Every test program that draws pictures links this file: before any font is looked up, the
// program uses the tests' own font configuration, so a picture does not depend on the fonts a
// machine happens to have.
const bool kFontsConfigured = [] {
  // The final 1 overwrites any FONTCONFIG_FILE already set in the environment.
  setenv("FONTCONFIG_FILE", TAVRI_TESTS_DIR "/fonts/fonts.conf", 1);
  return true;
}();

constexpr const char* kTestFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf",
};
}  // namespace

std::string MissingTestFonts() {
  (void)kFontsConfigured;
  std::string missing;
  for (const char* f : kTestFonts)
    if (!std::filesystem::exists(f)) missing += std::string(missing.empty() ? "" : ", ") + f;
  return missing;
}

double StatusBarContrast(platform::Window& window) {
  // An alert or a sheet dims the whole screen, the status bar with it: a screen's own status bar
  // is measured without one.
  if (!platform::AlertView::visibleAlerts().empty() ||
      !platform::ActionSheet::visibleSheets().empty())
    return 0;
  auto owner = window.statusBarController();
  if ((owner && owner->prefersStatusBarHidden()) ||
      (platform::Application::shared() && platform::Application::shared()->isStatusBarHidden()))
    return 0;
  auto shot = platform::Renderer::renderScreen(window, 2);
  if (!shot) return 0;
  // What lies under the status bar where it draws nothing (between its name and its clock),
  // averaged in linear light.
  auto linear = [](double v) {
    // Converts a 0..1 sRGB channel to linear light before the luminance weights are applied.
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  double sum = 0;
  int n = 0;
  // At render scale 2 this samples 32 rows by 140 columns, 4480 pixels, which covers points
  // 60..130 across and 2..18 down.
  for (int y = 4; y < 36; ++y)
    for (int x = 120; x < 260; ++x) {
      const platform::Color c = shot->pixelAt(x, y);
      sum += 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
      ++n;
    }
  const double under = sum / n;
  // The text is taken as pure white for LightContent and as pure black otherwise.
  const double text = window.statusBarStyle() == platform::StatusBarStyle::LightContent ? 1.0 : 0.0;
  // With black under white text this gives 1.05 / 0.05 = 21; equal luminances give 1.
  return (std::max(under, text) + 0.05) / (std::min(under, text) + 0.05);
}

long DifferingPixels(const platform::Image& actual, const platform::Image& expected,
                     const GoldenTolerance& tolerance, std::shared_ptr<platform::Image>* diff) {
  // The sizes are checked before any pixel is read, so PixelAt never reads past the smaller
  // picture.
  if (expected.pixelWidth() != actual.pixelWidth() ||
      expected.pixelHeight() != actual.pixelHeight())
    return -1;
  // Flushing makes pending drawing reach the surface data before it is read directly.
  cairo_surface_flush(actual.surface());
  cairo_surface_flush(expected.surface());
  const int w = actual.pixelWidth(), h = actual.pixelHeight();
  // A scale of zero or less is treated as 1, so the point conversion never divides by zero.
  const double scale = actual.scale() > 0 ? actual.scale() : 1;
  auto ignored = [&](int x, int y) {
    // The pixel's centre is converted to points: at scale 2, pixel (9, 3) becomes (4.75, 1.75),
    // matching the ignore rectangles, which are given in points.
    const platform::Point p{(x + 0.5) / scale, (y + 0.5) / scale};
    for (const auto& r : tolerance.ignore)
      if (r.contains(p)) return true;
    return false;
  };
  cairo_surface_t* picture = diff ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h) : nullptr;
  auto* dd = picture ? cairo_image_surface_get_data(picture) : nullptr;
  const int ds = picture ? cairo_image_surface_get_stride(picture) : 0;
  long bad = 0;
  for (int y = 0; y < h; ++y) {
    auto* row =
        dd ? reinterpret_cast<std::uint32_t*>(dd + std::size_t(y) * std::size_t(ds)) : nullptr;
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
      int worst = 0;
      // The worst difference over all four bytes, alpha included: 0xFF102030 against 0xFF102050
      // gives 32, which does not exceed the default of 32.
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((e >> shift) & 0xff)));
      // Ignored regions are looked up only for pixels that differ, and such pixels are left out of
      // the count.
      const bool skip = worst > tolerance.channel && ignored(x, y);
      const bool off = worst > tolerance.channel && !skip;
      bad += off;
      if (!row) continue;
      // Red where pixels differ, blue where they differ in a region left out, a faint grey copy
      // of the golden elsewhere.
      std::uint32_t grey = ((e >> 8) & 0xff) / 4;
      row[x] = off    ? 0xFFFF0000u
               : skip ? 0xFF0000FFu
                      : (0xFF000000u | (grey << 16) | (grey << 8) | grey);
    }
  }
  if (picture) {
    // The data was written directly, so the surface is marked dirty before it is wrapped as an
    // Image.
    cairo_surface_mark_dirty(picture);
    *diff = platform::Image::fromSurface(picture, actual.scale());
  }
  return bad;
}

::testing::AssertionResult MatchesGolden(const platform::Image& actual, const std::string& name,
                                         GoldenTolerance tolerance) {
  namespace fs = std::filesystem;
  if (std::string missing = MissingTestFonts(); !missing.empty())
    return ::testing::AssertionFailure()
           << name << ": the test fonts are missing (" << missing << "); run scripts/install-deps";
  fs::path golden = fs::path(TAVRI_TESTS_DIR) / "goldens" / (name + ".png");
  const char* update = std::getenv("UPDATE_GOLDENS");
  // Only the exact value "1" rewrites goldens; any other value compares as usual.
  if (update && std::strcmp(update, "1") == 0) {
    fs::create_directories(golden.parent_path());
    if (!actual.writePNG(golden.string()))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  std::string error;
  auto expected = platform::Image::fromFile(golden.string(), &error);
  // The folder is relative to the working directory at the time of the call.
  fs::path failures = fs::current_path() / "golden-failures";
  auto writeFailure = [&](const platform::Image* diff) {
    fs::create_directories(failures);
    actual.writePNG((failures / (name + ".actual.png")).string());
    if (diff) diff->writePNG((failures / (name + ".diff.png")).string());
  };
  // Even with no golden, the actual picture is saved, so it can be inspected or copied in.
  if (!expected) {
    writeFailure(nullptr);
    return ::testing::AssertionFailure()
           << "no golden " << golden << " (" << error << "); run with UPDATE_GOLDENS=1 to write it";
  }
  std::shared_ptr<platform::Image> diff;
  const long bad = DifferingPixels(actual, *expected, tolerance, &diff);
  if (bad < 0) {
    writeFailure(nullptr);
    return ::testing::AssertionFailure()
           << name << ": size " << actual.pixelWidth() << "x" << actual.pixelHeight()
           << " differs from golden " << expected->pixelWidth() << "x" << expected->pixelHeight();
  }
  // Up to tolerance.pixels differing pixels still pass, 24 by default.
  if (bad > tolerance.pixels) {
    writeFailure(diff.get());
    return ::testing::AssertionFailure()
           << name << ": " << bad << " pixels differ from the golden (" << tolerance.pixels
           << " may); see " << failures;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
