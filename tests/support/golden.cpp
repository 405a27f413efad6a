#include "support/golden.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testing_support {

namespace {
std::uint32_t PixelAt(const platform::Image& img, int x, int y) {
  auto* data = cairo_image_surface_get_data(img.surface());
  int stride = cairo_image_surface_get_stride(img.surface());
  return reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x];
}
}  // namespace

::testing::AssertionResult MatchesGolden(const platform::Image& actual, const std::string& name,
                                         GoldenTolerance tolerance) {
  namespace fs = std::filesystem;
  fs::path golden = fs::path(TAVRI_TESTS_DIR) / "goldens" / (name + ".png");
  const char* update = std::getenv("UPDATE_GOLDENS");
  if (update && std::strcmp(update, "1") == 0) {
    fs::create_directories(golden.parent_path());
    if (!actual.writePNG(golden.string()))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  std::string error;
  auto expected = platform::Image::fromFile(golden.string(), &error);
  fs::path failures = fs::current_path() / "golden-failures";
  auto writeFailure = [&](const platform::Image* diff) {
    fs::create_directories(failures);
    actual.writePNG((failures / (name + ".actual.png")).string());
    if (diff) diff->writePNG((failures / (name + ".diff.png")).string());
  };
  if (!expected) {
    writeFailure(nullptr);
    return ::testing::AssertionFailure()
           << "no golden " << golden << " (" << error << "); run with UPDATE_GOLDENS=1 to write it";
  }
  if (expected->pixelWidth() != actual.pixelWidth() ||
      expected->pixelHeight() != actual.pixelHeight()) {
    writeFailure(nullptr);
    return ::testing::AssertionFailure()
           << name << ": size " << actual.pixelWidth() << "x" << actual.pixelHeight()
           << " differs from golden " << expected->pixelWidth() << "x" << expected->pixelHeight();
  }
  cairo_surface_flush(actual.surface());
  cairo_surface_flush(expected->surface());
  int w = actual.pixelWidth(), h = actual.pixelHeight();
  cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  auto* dd = cairo_image_surface_get_data(diff);
  int ds = cairo_image_surface_get_stride(diff);
  long bad = 0;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(dd + std::size_t(y) * std::size_t(ds));
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = PixelAt(actual, x, y), e = PixelAt(*expected, x, y);
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((e >> shift) & 0xff)));
      bool off = worst > tolerance.channel;
      bad += off;
      // Red where pixels differ, a faint grey copy of the golden elsewhere.
      std::uint32_t grey = ((e >> 8) & 0xff) / 4;
      row[x] = off ? 0xFFFF0000u : (0xFF000000u | (grey << 16) | (grey << 8) | grey);
    }
  }
  cairo_surface_mark_dirty(diff);
  double share = double(bad) / (double(w) * h);
  if (share > tolerance.pixels) {
    auto diffImage = platform::Image::fromSurface(diff, actual.scale());
    writeFailure(diffImage.get());
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels (" << share * 100
                                         << "%) differ from the golden; see " << failures;
  }
  cairo_surface_destroy(diff);
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
