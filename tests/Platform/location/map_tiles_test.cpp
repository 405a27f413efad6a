#include "Platform/location/map_tiles.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/sqlite.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/location/map_view.h"
#include "Platform/ui/renderer.h"
#include "support/golden.h"
#include "support/manual_loop.h"

namespace {

using platform::FakeReply;
using platform::FakeTransport;
using platform::MapView;
using platform::MBTilesSource;
using platform::Rect;
using platform::TileCache;
using platform::TileKey;
using platform::URLTileSource;

class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "tavri-tiles-XXXXXX").string();
    path = ::mkdtemp(t.data()) ? t : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// A 256-pixel tile: a flat colour per zoom with a darker square in the top-left quarter, so that a
// scaled parent shows where it comes from.
std::vector<std::uint8_t> MakeTile(int z, int x, int y) {
  auto img = platform::Image::blank({256, 256}, 1);
  cairo_t* cr = cairo_create(img->surface());
  {
    platform::DrawingContext ctx(cr);
    double shade = 0.55 + 0.08 * (z % 5);
    ctx.setFillColor(platform::Color(shade, 0.85, 1.0 - 0.1 * ((x + y) % 2), 1));
    ctx.fillRect({0, 0, 256, 256});
    ctx.setFillColor(platform::Color(0.2, 0.3, 0.5, 1));
    ctx.fillRect({0, 0, 128, 128});
    ctx.setStrokeColor(platform::Color(1, 1, 1, 1));
    ctx.setLineWidth(2);
    ctx.strokeRect({1, 1, 254, 254});
  }
  cairo_destroy(cr);
  return img->pngData();
}

// An MBTiles file holding every tile of zooms 0..maxZoom that covers [x0,x1]x[y0,y1] (Mercator).
std::string MakeMBTiles(const std::string& dir, int maxZoom, Rect area, int declaredMaxZoom = -1) {
  std::string path = dir + "/map.mbtiles";
  platform::Database db;
  EXPECT_TRUE(db.open(path).ok());
  EXPECT_TRUE(db.executeScript("CREATE TABLE metadata (name TEXT, value TEXT);"
                               "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                               "tile_row INTEGER, tile_data BLOB);")
                  .ok());
  EXPECT_TRUE(db.executeUpdate("INSERT INTO metadata VALUES ('maxzoom', ?)",
                               std::to_string(declaredMaxZoom < 0 ? maxZoom : declaredMaxZoom))
                  .ok());
  EXPECT_TRUE(db.executeUpdate("INSERT INTO metadata VALUES ('attribution', 'Test tiles')").ok());
  for (int z = 0; z <= maxZoom; ++z)
    for (auto& p : platform::TilesCovering(area, z))
      EXPECT_TRUE(db.executeUpdate("INSERT INTO tiles VALUES (?, ?, ?, ?)", z, p.key.x,
                                   (1 << z) - 1 - p.key.y,
                                   platform::SqlBlob{MakeTile(z, p.key.x, p.key.y)})
                      .ok());
  return path;
}

std::set<TileKey> Keys(const std::vector<platform::TilePlacement>& v) {
  std::set<TileKey> out;
  for (auto& p : v) out.insert(p.key);
  return out;
}

TEST(MapTilesTest, KeysForRegionsAcrossZoomsTheAntimeridianAndThePoles) {
  struct Case {
    const char* what;
    Rect rect;
    int z;
    std::set<TileKey> keys;
  };
  const Case cases[] = {
      {"whole world at zoom 0", {0, 0, 1, 1}, 0, {{0, 0, 0}}},
      {"world at zoom 1", {0, 0, 1, 1}, 1, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}},
      {"inside one tile", {0.3, 0.3, 0.01, 0.01}, 2, {{2, 1, 1}}},
      {"edge-aligned", {0.25, 0.25, 0.25, 0.25}, 2, {{2, 1, 1}}},
      {"across the antimeridian", {0.95, 0.45, 0.1, 0.05}, 3, {{3, 7, 3}, {3, 0, 3}}},
      {"west of -180 wraps", {-0.1, 0.5, 0.05, 0.01}, 2, {{2, 3, 2}}},
      {"north pole clamp", {0.5, -0.4, 0.1, 0.45}, 2, {{2, 2, 0}}},
      {"south pole clamp", {0.1, 0.9, 0.1, 0.5}, 2, {{2, 0, 3}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Keys(platform::TilesCovering(c.rect, c.z)), c.keys) << c.what;
  // A rectangle wider than the world asks each column once.
  EXPECT_EQ(Keys(platform::TilesCovering({-0.3, 0, 2.0, 0.25}, 2)).size(), 4u);
  EXPECT_TRUE(platform::TilesCovering({0, 0, 1, 1}, 25).empty());

  // One tile pixel per device pixel: a 512-point-wide world at scale 2 wants zoom 2.
  EXPECT_EQ(platform::TileZoomFor(512, 2), 2);
  EXPECT_EQ(platform::TileZoomFor(256, 1), 0);
  EXPECT_EQ(platform::TileZoomFor(257, 1), 1);
  EXPECT_EQ(platform::TileZoomFor(1e12, 2), platform::kMaxTileZoom);
  EXPECT_EQ(platform::TileZoomFor(1e6, 2, 0, 12), 12);
}

TEST(MapTilesTest, TheCacheKeepsItsBoundDroppingTheOldestFirst) {
  TempDir dir;
  std::vector<std::uint8_t> kb(1000, 7);
  {
    TileCache cache(dir.path + "/cache.mbtiles", 3500);
    ASSERT_TRUE(cache.isOpen());
    for (int i = 0; i < 5; ++i) cache.put({5, i, 1}, kb);
    EXPECT_LE(cache.totalBytes(), 3500);
    EXPECT_FALSE(cache.get({5, 0, 1}));
    EXPECT_FALSE(cache.get({5, 1, 1}));
    EXPECT_TRUE(cache.get({5, 4, 1}));
    // Replacing a tile does not count it twice.
    cache.put({5, 4, 1}, kb);
    EXPECT_EQ(cache.totalBytes(), 3000);
    // A tile bigger than the whole bound is not kept.
    cache.put({5, 9, 9}, std::vector<std::uint8_t>(5000, 1));
    EXPECT_FALSE(cache.get({5, 9, 9}));
  }
  // The bound and the order survive reopening; rows are stored in the MBTiles (TMS) layout.
  TileCache again(dir.path + "/cache.mbtiles", 3500);
  EXPECT_EQ(again.totalBytes(), 3000);
  again.put({5, 7, 1}, kb);
  EXPECT_FALSE(again.get({5, 2, 1}));
  EXPECT_TRUE(again.get({5, 3, 1}));
  platform::Database db;
  ASSERT_TRUE(db.open(dir.path + "/cache.mbtiles").ok());
  auto rs = db.executeQuery("SELECT COUNT(*) FROM tiles WHERE zoom_level = 5 AND tile_row = 30");
  ASSERT_TRUE(rs.next());
  EXPECT_EQ(rs.int64(0), 3);
}

// The cache holds the tiles of one source: opened for another template (the settings changed),
// or found without a source (made before sources were kept), it starts empty; opened for its own
// source again, it keeps what it holds.
TEST(MapTilesTest, TheCacheHandsOutOnlyTheTilesOfItsOwnSource) {
  TempDir dir;
  const std::string file = dir.path + "/tiles.mbtiles";
  const std::string a = "https://a.tiles.test/{z}/{x}/{y}.png";
  const std::string b = "https://b.tiles.test/{z}/{x}/{y}.png";
  const std::vector<std::uint8_t> tile(100, 1);
  TileCache(file, 1 << 20).put({3, 1, 1}, tile);  // no source recorded
  struct Step {
    const std::string* source;
    bool keeps;  // the tile put by the step before is still there
  };
  for (const Step& step : {Step{&a, false}, Step{&a, true}, Step{&b, false}, Step{&b, true}}) {
    SCOPED_TRACE(*step.source);
    TileCache cache(file, 1 << 20, *step.source);
    ASSERT_TRUE(cache.isOpen());
    EXPECT_EQ(cache.get({3, 1, 1}).has_value(), step.keeps);
    EXPECT_EQ(cache.totalBytes(), step.keeps ? 100 : 0);
    cache.put({3, 1, 1}, tile);
  }
}

class URLTilesTest : public ::testing::Test {
 protected:
  testing_support::ManualLoop loop;
  std::shared_ptr<FakeTransport> fake = FakeTransport::Install();
  ~URLTilesTest() override { platform::SetTransport(nullptr); }
};

TEST_F(URLTilesTest, FourFetchesAtATimeCancelledOnesNeverAnswerAndRepliesAreCached) {
  TempDir dir;
  auto cache = std::make_shared<TileCache>(dir.path + "/c.mbtiles", 1 << 20);
  auto src = URLTileSource::make("https://tiles.test/{z}/{x}/{y}.png", cache);
  ASSERT_TRUE(src);
  std::vector<std::string> answered;
  for (int i = 0; i < 6; ++i) {
    src->request({3, i, 2}, [&answered, i](auto data) {
      answered.push_back(std::to_string(i) + (data ? ":tile" : ":none"));
    });
  }
  EXPECT_EQ(fake->pendingCount(), 4u);
  EXPECT_EQ(src->waiting(), 2u);
  EXPECT_EQ(fake->pendingRequests()[0].url, "https://tiles.test/3/0/2.png");
  // A tile that left the view: its fetch is cancelled and a waiting one starts.
  src->cancel({3, 1, 2});
  EXPECT_EQ(fake->cancelledCount(), 1u);
  loop.runFor(0);
  EXPECT_EQ(fake->pendingCount(), 4u);
  EXPECT_EQ(src->waiting(), 1u);
  // Answers: a tile, a 404 and a transport failure.
  FakeReply ok;
  ok.body = {1, 2, 3};
  fake->respond(0, ok);
  fake->respond(0, FakeReply::Text(404, "no"));
  fake->respond(0, FakeReply::Failure(-1001));
  loop.runFor(0.1);
  EXPECT_EQ(answered, (std::vector<std::string>{"0:tile", "2:none", "3:none"}));
  EXPECT_EQ(fake->pendingCount(), 2u);
  EXPECT_EQ(src->waiting(), 0u);
  // The tile fetched once comes from the disk cache afterwards, with no request.
  std::size_t before = fake->requests().size();
  bool fromCache = false;
  src->request({3, 0, 2}, [&](auto data) { fromCache = data.has_value(); });
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(fake->requests().size(), before);
}

TEST_F(URLTilesTest, OnlyHttpTemplatesWithAllThreeHolesAreTaken) {
  for (const char* bad : {"file:///tmp/{z}/{x}/{y}.png", "ftp://h/{z}/{x}/{y}",
                          "https://h/{z}/{x}.png", "javascript:{z}{x}{y}"}) {
    std::string error;
    EXPECT_FALSE(URLTileSource::make(bad, nullptr, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(URLTileSource::make("HTTP://h:8080/t/{z}/{x}/{y}.png?k=1", nullptr));
}

TEST_F(URLTilesTest, AMapCancelsTilesThatLeftTheViewAndNeverDrawsThem) {
  auto src = URLTileSource::make("https://tiles.test/{z}/{x}/{y}.png", nullptr);
  auto mapPtr = std::make_shared<MapView>(Rect{0, 0, 320, 480});
  MapView& map = *mapPtr;
  map.setTileSource(src);
  map.setRegion({{35.68, 139.76}, {0.02, 0.02}}, false);
  platform::Renderer::renderView(map);
  std::size_t asked = map.pendingTileCount();
  ASSERT_GT(asked, 4u);
  EXPECT_EQ(fake->pendingCount(), 4u);
  std::set<std::string> tokyo;
  for (auto& r : fake->pendingRequests()) tokyo.insert(r.url);
  // Far away: every earlier tile is cancelled, so no late answer can reach the map.
  map.setRegion({{-33.86, 151.2}, {0.02, 0.02}}, false);
  platform::Renderer::renderView(map);
  EXPECT_EQ(fake->cancelledCount(), 4u);
  std::size_t sydney = map.pendingTileCount();
  ASSERT_GT(sydney, 4u);
  FakeReply ok;
  ok.body = MakeTile(0, 0, 0);
  std::size_t answered = 0;
  while (fake->pendingCount() > 0) {
    EXPECT_EQ(tokyo.count(fake->pendingRequests()[0].url), 0u);
    fake->respond(0, ok);
    loop.runFor(0.01);
    ++answered;
  }
  EXPECT_EQ(answered, sydney);
  EXPECT_EQ(map.cachedTileCount(), sydney);
  EXPECT_EQ(fake->requests().size(), 4 + sydney) << "no fetch was started only to be cancelled";
  EXPECT_EQ(map.pendingTileCount(), 0u);
}

TEST(MBTilesTest, TilesComeByTheirFlippedRowAndBrokenFilesAreRefused) {
  TempDir dir;
  std::string path = MakeMBTiles(dir.path, 2, {0, 0, 1, 1});
  auto src = MBTilesSource::open(path);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->maxZoom(), 2);
  EXPECT_EQ(src->attribution(), "Test tiles");
  auto t = src->read({2, 1, 0});
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, MakeTile(2, 1, 0));
  EXPECT_FALSE(src->read({3, 0, 0}));

  std::string junk = dir.path + "/junk.mbtiles";
  FILE* f = fopen(junk.c_str(), "w");
  fputs("not a database", f);
  fclose(f);
  std::string error;
  EXPECT_FALSE(MBTilesSource::open(junk, &error));
  EXPECT_FALSE(MBTilesSource::open(dir.path, &error)) << "a folder is not a tile file";
  EXPECT_FALSE(MBTilesSource::open(dir.path + "/none.mbtiles", &error));
}

TEST(MBTilesTest, SettingsChooseTheSourceAndItsAttribution) {
  TempDir dir;
  std::string path = MakeMBTiles(dir.path, 1, {0, 0, 1, 1});
  auto s = platform::Settings::fromJSONText(R"({"map": {"mbtiles": ")" + path +
                                            R"(", "attribution": "© Test"}})");
  ASSERT_TRUE(s);
  auto src = platform::MakeTileSourceFromSettings(*s, dir.path + "/Caches");
  ASSERT_TRUE(src);
  EXPECT_EQ(src->attribution(), "© Test");
  auto url =
      platform::Settings::fromJSONText(R"({"map": {"tile_url": "https://t/{z}/{x}/{y}.png"}})");
  EXPECT_TRUE(std::dynamic_pointer_cast<URLTileSource>(
      platform::MakeTileSourceFromSettings(*url, dir.path + "/Caches")));
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/Caches/tiles.mbtiles"));
  EXPECT_FALSE(platform::MakeTileSourceFromSettings(platform::Settings(), dir.path));
}

TEST(MBTilesTest, GoldenOfAMapWithTilesAndAScaledLowerZoom) {
  testing_support::ManualLoop loop;
  TempDir dir;
  // The file holds zooms 0..3 but says it goes to 6: zoomed in, the map has no exact tiles and
  // shows the zoom-3 tiles it drew before, scaled up and cut to each missing tile.
  auto src = MBTilesSource::open(MakeMBTiles(dir.path, 3, {0, 0, 1, 1}, 6));
  ASSERT_TRUE(src);
  auto mapPtr = std::make_shared<MapView>(Rect{0, 0, 320, 320});
  MapView& map = *mapPtr;
  map.setTileSource(src);
  map.setRegion({{35.68, 139.76}, {80, 80}}, false);
  platform::Renderer::renderView(map);
  EXPECT_EQ(map.tileZoom(), 3);
  std::size_t zoom3 = map.cachedTileCount();
  EXPECT_GT(zoom3, 0u);
  map.setRegion({{35.68, 139.76}, {12, 12}}, false);
  auto image = platform::Renderer::renderView(map);
  EXPECT_EQ(map.tileZoom(), 6);
  EXPECT_EQ(map.cachedTileCount(), zoom3) << "no zoom-6 tile exists";
  EXPECT_TRUE(testing_support::MatchesGolden(*image, "map_tiles"));
}

}  // namespace
