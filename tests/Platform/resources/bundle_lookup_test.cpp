// Named pictures from the application bundle, the placeholder formatter of table texts and the
// tone-curve reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/foundation/bundle.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/tone_curve.h"

using namespace platform;

namespace {

// Same kind of throwaway folder as in the media tests, except that path() is empty when mkdtemp
// fails.
class TempRoot {
 public:
  TempRoot() {
    std::string templ = (std::filesystem::temp_directory_path() / "tavri-res-XXXXXX").string();
    // mkdtemp rewrites templ in place, so templ then holds the created folder's name.
    path_ = ::mkdtemp(templ.data()) ? templ : std::string();
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // A picture of `points` points at `scale`, filled with one colour.
  void picture(const std::string& relative, double scale, const Color& color) {
    std::filesystem::create_directories(
        std::filesystem::path(path_ + "/" + relative).parent_path());
    // The picture is 4 by 4 points. A failed ASSERT here leaves only this helper, not the calling
    // test.
    ASSERT_TRUE(Image::withColor(color, {4, 4}, scale)->writePNG(path_ + "/" + relative));
  }

 private:
  std::string path_;
};

// The resource root, the main bundle and the named-image state are global, so TearDown resets all
// three and each test starts fresh.
class NamedImages : public ::testing::Test {
 protected:
  void TearDown() override {
    Paths::setResourceRoot("");
    Bundle::resetMain();
    Image::resetNamedImages();
  }
  void useRoot(const TempRoot& root) {
    Paths::setResourceRoot(root.path());
    // The main bundle is reset after the root changes, because the tests expect Image::named to
    // find pictures under the new root.
    Bundle::resetMain();
  }
};

// With no root set, names are found both with and without an extension, every one at scale 2, and
// name() gives back the name as asked.
TEST_F(NamedImages, ComeFromTheBundleWithNoSetUp) {
  // The application's own pictures, found from the build tree.
  for (const char* name : {"record_logo.png", "header_my", "1.jpg", "no_face_image"}) {
    auto image = Image::named(name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->scale(), 2) << name;
    EXPECT_EQ(image->name(), name);
  }
  EXPECT_FALSE(Image::named("no_such_picture.png"));
  // A name that climbs out of the bundle with ".." is not answered.
  EXPECT_FALSE(Image::named("../Resources/Images/logo.png"));
}

TEST_F(NamedImages, ChooseTheVariantOfThePreferredScale) {
  TempRoot root;
  root.picture("Images/both.png", 1, Color::red());
  root.picture("Images/both@2x.png", 2, Color::blue());
  root.picture("Images/one.png", 1, Color::green());
  root.picture("Images/two@2x.png", 2, Color::blue());
  root.picture("Images/photo.jpg.png", 1, Color::red());  // a dotted name keeps its own extension
  useRoot(root);

  struct Case {
    const char* name;
    double preferred;
    double scale;  // 0: not found
  };
  // Worked cases: at preferred scale 2, "both" takes the @2x variant; "one" has only a 1x file and
  // falls back to it; at preferred scale 1, "two" has only @2x and gives scale 2. "photo.jpg"
  // already has an extension, so no ".png" is added and nothing is found.
  const Case cases[] = {
      {"both", 2, 2},    {"both.png", 2, 2},  {"both", 1, 1},
      {"one", 2, 1},     {"one.png", 1, 1},   {"two", 1, 2},
      {"two.png", 2, 2}, {"photo.jpg", 2, 0}, {"photo.jpg.png", 2, 1},
  };
  for (const Case& c : cases) {
    Image::setNamedScale(c.preferred);
    auto image = Image::named(c.name);
    if (c.scale == 0) {
      EXPECT_FALSE(image) << c.name;
      continue;
    }
    ASSERT_TRUE(image) << c.name << " at " << c.preferred;
    EXPECT_EQ(image->scale(), c.scale) << c.name << " at " << c.preferred;
    // The size is in points, so it is 4 at either scale.
    EXPECT_EQ(image->size().width, 4) << c.name;
  }
}

// Each step outranks the one before: a search folder beats the bundle, and a loader beats both.
TEST_F(NamedImages, SearchFoldersAndLoaderComeBeforeTheBundle) {
  TempRoot root, extra;
  root.picture("Images/pic.png", 1, Color::red());
  extra.picture("pic.png", 1, Color::blue());
  useRoot(root);
  Image::setNamedScale(1);
  EXPECT_EQ(Image::named("pic")->pixelAt(0, 0), Color::red());
  // The extra folder holds pic.png at its top level, with no Images subfolder.
  Image::addSearchDirectory(extra.path());
  EXPECT_EQ(Image::named("pic")->pixelAt(0, 0), Color::blue());
  Image::setNamedLoader([](const std::string&) { return Image::withColor(Color::green()); });
  EXPECT_EQ(Image::named("pic")->pixelAt(0, 0), Color::green());
}

TEST_F(NamedImages, DecodedAheadAreTheOnesAskedForOnce) {
  TempRoot root;
  root.picture("Images/pic.png", 1, Color::red());
  root.picture("Images/pic@2x.png", 2, Color::blue());
  root.picture("Images/other.png", 1, Color::green());
  useRoot(root);

  // "missing" has no file; preloading it finds nothing, and later lookups still find nothing.
  Image::preloadNamed({"pic", "other", "missing"});
  auto pic = Image::named("pic");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->scale(), 2);
  EXPECT_EQ(pic->name(), "pic");
  EXPECT_EQ(pic->pixelAt(0, 0), Color::blue());
  // While the test holds the preloaded picture, the same object is returned, not a new decode.
  EXPECT_EQ(Image::named("pic"), pic) << "the picture in use is answered again";
  EXPECT_FALSE(Image::named("missing"));
  // What nobody asked for is dropped, and decoded again when asked for.
  Image::endPreloading();
  auto other = Image::named("other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->pixelAt(0, 0), Color::green());

  // Decoded ahead with the old settings, a picture is not answered after they change.
  pic.reset();
  Image::preloadNamed({"pic"});
  Image::setNamedScale(1);
  auto small = Image::named("pic");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->scale(), 1);
  EXPECT_EQ(small->pixelAt(0, 0), Color::red());
}

// Only %@ and %d are filled and %% becomes %; any other % sequence stays as written. %d truncates
// 2.9 to 2, parses "41" and turns "loud" into 0. An absent argument prints nothing, and an empty
// optional prints "(null)".
TEST(Placeholders, FillOnlyTextAndWholeNumberPlaceholders) {
  struct Case {
    const char* text;
    std::vector<FormatArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"%@ liked it %d times", {"Ann", 3}, "Ann liked it 3 times"},
      {"%@と連携しました。次回から%@で",
       {"alice", "alice"},
       "aliceと連携しました。次回からaliceで"},
      {"power %d", {2.9}, "power 2"},
      {"power %d", {"41"}, "power 41"},
      {"power %d", {"loud"}, "power 0"},
      {"%@ is %@", {12, 1.5}, "12 is 1.5"},
      {"100%% sure", {}, "100% sure"},
      {"%s %x %n %1$@ 50%", {"a", "b"}, "%s %x %n %1$@ 50%"},  // never a printf format
      {"%@ and %@", {"one"}, "one and "},                      // a missing argument prints nothing
      {"%@", {std::optional<std::string>()}, "(null)"},
      {"ends with %", {}, "ends with %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPlaceholders(c.text, c.args), c.expected) << c.text;

  // Placeholders are listed in order of appearance; %% and the unsupported %s are left out.
  EXPECT_EQ(PlaceholdersOf("%@ x %d y %% z %s %@"), (std::vector<std::string>{"%@", "%d", "%@"}));
  EXPECT_TRUE(PlaceholdersOf("100%% plain").empty());
}

// ---- tone curves

std::vector<std::uint8_t> Acv(int version, std::vector<std::vector<std::pair<int, int>>> curves,
                              int countOverride = -1) {
  // Builds tone-curve file bytes from 16-bit words: the version, the curve count, then for each
  // curve its point count and (output, input) pairs. countOverride writes a false count for the
  // damaged-file cases.
  std::vector<std::uint8_t> out;
  // Writes the high byte first, so 300 becomes 0x01, 0x2C.
  auto put = [&](int v) {
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
    out.push_back(std::uint8_t(v & 0xFF));
  };
  put(version);
  put(countOverride >= 0 ? countOverride : int(curves.size()));
  for (const auto& c : curves) {
    put(int(c.size()));
    for (auto [output, input] : c) {
      put(output);
      put(input);
    }
  }
  return out;
}

TEST(ToneCurveFile, ReadsCurvesAndMapsTheChannels) {
  // Curves in the file come as composite, red, green, blue, so the inverted curve is the second.
  // CurvePoint holds input before output, so the pair (255, 0) reads back as {0, 255}.
  const auto data = Acv(4, {{{0, 0}, {255, 255}},
                            {{255, 0}, {0, 255}},              // red inverted
                            {{0, 0}, {200, 128}, {255, 255}},  // green lifted
                            {{0, 0}, {255, 255}},
                            {{0, 0}, {255, 255}}});  // a fifth curve is ignored
  std::string error;
  auto curve = ToneCurve::parse(data, &error);
  ASSERT_TRUE(curve) << error;
  EXPECT_EQ(curve->red(), (std::vector<CurvePoint>{{0, 255}, {255, 0}}));
  EXPECT_EQ(curve->redTable()[0], 255);
  EXPECT_EQ(curve->redTable()[255], 0);
  EXPECT_EQ(curve->greenTable()[128], 200);  // the spline passes through its points
  EXPECT_GT(curve->greenTable()[64], 64);
  EXPECT_EQ(curve->blueTable()[77], 77);
  std::uint8_t r = 10, g = 128, b = 30;
  // Red 10 goes through the inverted curve to 255 − 10 = 245; green 128 hits the point (128, 200);
  // blue and the composite are identity.
  curve->apply(r, g, b);
  EXPECT_EQ(r, 245);
  EXPECT_EQ(g, 200);
  EXPECT_EQ(b, 30);

  // Fewer curves than four: the others are the identity; the written form reads back the same.
  auto one = ToneCurve::parse(Acv(1, {{{20, 0}, {235, 255}}}));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->green(), (std::vector<CurvePoint>{{0, 0}, {255, 255}}));
  EXPECT_EQ(one->redTable()[0], 20);
  // encode() writes back the file form, and parsing that again must give the same composite.
  auto again = ToneCurve::parse(one->encode());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->composite(), one->composite());
}

TEST(ToneCurveFile, RefusesDamagedFilesWithoutReadingPastTheirEnd) {
  const auto good = Acv(1, {{{0, 0}, {128, 100}, {255, 255}}, {{0, 0}, {255, 255}}});
  // Every proper prefix of a valid file, from zero bytes up to one byte short, must be refused.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(ToneCurve::parse(cut)) << n << " bytes";
  }
  std::vector<std::pair<int, int>> many;
  // kMaxPoints + 1 points, one more than allowed.
  for (int i = 0; i <= ToneCurve::kMaxPoints; ++i) many.push_back({i, i});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
  };
  // Version 2 is refused while 1 and 4 are read. A count of 3 over one curve's worth of data must
  // fail instead of reading on, and two equal inputs of 128 count as not rising.
  const Case cases[] = {
      {"version", Acv(2, {{{0, 0}, {255, 255}}})},
      {"no curves", Acv(1, {})},
      {"too many curves", Acv(1, {{{0, 0}, {255, 255}}}, ToneCurve::kMaxCurves + 1)},
      {"count beyond the data", Acv(1, {{{0, 0}, {255, 255}}}, 3)},
      {"one point", Acv(1, {{{0, 0}}})},
      {"too many points", Acv(1, {many})},
      {"output above 255", Acv(1, {{{0, 0}, {256, 255}}})},
      {"input above 255", Acv(1, {{{0, 0}, {255, 300}}})},
      {"inputs not rising", Acv(1, {{{0, 0}, {90, 128}, {100, 128}, {255, 255}}})},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ToneCurve::parse(c.data, &error)) << c.what;
    // Every refusal also fills in an error message.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
