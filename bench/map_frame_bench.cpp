// One full frame of a map screen as the home map shows it: raster tiles from a tile package, 200
// face pins (one selected and pulsing), a circle and a trail overlay, under a navigation bar, at
// 320 x 568 points and 2 pixels per point, drawn into one reused surface as the desktop window
// does. The target is 8 ms a frame (120 Hz).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "Platform/foundation/sqlite.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/location/map_view.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

std::vector<std::uint8_t> Tile(int z, int x, int y) {
  BitmapContext bc({256, 256}, 1);
  auto& ctx = bc.context();
  ctx.setFillColor(Color(0.93, 0.92, 0.89));
  ctx.fillRect({0, 0, 256, 256});
  std::mt19937 rng(z * 1000003 + x * 1009 + y);
  ctx.setStrokeColor(Color(1, 1, 1));
  ctx.setLineWidth(6);
  for (int i = 0; i < 12; ++i) {
    ctx.beginPath();
    ctx.moveTo(rng() % 256, rng() % 256);
    ctx.lineTo(rng() % 256, rng() % 256);
    ctx.strokePath();
  }
  ctx.setFillColor(Color(0.75, 0.87, 0.7));
  ctx.fillEllipse({double(rng() % 200), double(rng() % 200), 50, 40});
  return bc.image()->pngData();
}

class Pin : public MapAnnotation {
 public:
  explicit Pin(Coordinate c) : c_(c) {}
  Coordinate coordinate() const override { return c_; }

 private:
  Coordinate c_;
};

class Faces : public MapViewDelegate {
 public:
  std::shared_ptr<Image> face = [] {
    BitmapContext bc({40, 40}, 2);
    bc.context().setFillColor(Color(0.91, 0.23, 0.21));
    bc.context().fillEllipse({0, 0, 40, 40});
    bc.context().setFillColor(Color(1, 1, 1));
    bc.context().fillEllipse({4, 4, 32, 32});
    return bc.image();
  }();
  std::shared_ptr<AnnotationView> viewForAnnotation(
      MapView& map, const std::shared_ptr<MapAnnotation>& a) override {
    auto v = map.dequeueReusableAnnotationView("face");
    if (!v) v = std::make_shared<AnnotationView>(a, "face");
    v->setImage(face);
    return v;
  }
  std::shared_ptr<OverlayRenderer> rendererForOverlay(MapView&,
                                                      const std::shared_ptr<Overlay>& o) override {
    std::shared_ptr<OverlayRenderer> r;
    if (auto c = std::dynamic_pointer_cast<CircleOverlay>(o))
      r = std::make_shared<CircleRenderer>(c);
    else if (auto l = std::dynamic_pointer_cast<PolylineOverlay>(o))
      r = std::make_shared<PolylineRenderer>(l);
    if (r) {
      r->fillColor = Color(0.91, 0.23, 0.21, 0.15);
      r->strokeColor = Color(0.91, 0.23, 0.21, 0.8);
      r->lineWidth = 2;
    }
    return r;
  }
};

void BM_HomeMapFrame(benchmark::State& state) {
  testing_support::ManualLoop loop;
  const Coordinate tokyo{35.6812, 139.7671};
  const CoordinateRegion region{tokyo, {0.02, 0.02}};

  // The tile package is made once and kept for later runs (its name changes with its content).
  const std::string path =
      (std::filesystem::temp_directory_path() / "tavri-bench-map-tiles-1.mbtiles").string();
  if (!std::filesystem::exists(path)) {
    const std::string part = path + ".part-" + std::to_string(::getpid());
    {
      Database db;
      (void)db.open(part);
      (void)db.executeScript(
          "CREATE TABLE metadata (name TEXT, value TEXT);"
          "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
          "tile_data BLOB);");
      (void)db.executeUpdate("INSERT INTO metadata VALUES ('attribution', 'Bench tiles')");
      Point m = MercatorFromCoordinate(tokyo);
      (void)db.beginTransaction();
      for (int z = 12; z <= 16; ++z)
        for (auto& p : TilesCovering({m.x - 0.0005, m.y - 0.0005, 0.001, 0.001}, z))
          (void)db.executeUpdate("INSERT INTO tiles VALUES (?, ?, ?, ?)", z, p.key.x,
                           (1 << z) - 1 - p.key.y, SqlBlob{Tile(z, p.key.x, p.key.y)});
      if (!db.commit()) {
        state.SkipWithError("cannot write the tile package");
        return;
      }
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
  }
  auto source = MBTilesSource::open(path);

  auto delegate = std::make_shared<Faces>();
  auto screen = std::make_shared<ViewController>();
  screen->setTitle("TAVRI");
  auto map = std::make_shared<MapView>(Rect{0, 0, 320, 504});
  map->setDelegate(delegate);
  map->setTileSource(source);
  map->setRegion(region, false);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.009, 0.009);
  std::vector<std::shared_ptr<MapAnnotation>> pins;
  for (int i = 0; i < 200; ++i)
    pins.push_back(std::make_shared<Pin>(
        Coordinate{tokyo.latitude + jitter(rng), tokyo.longitude + jitter(rng)}));
  map->addAnnotations(pins);
  map->addOverlay(std::make_shared<CircleOverlay>(tokyo, 300));
  map->addOverlay(std::make_shared<PolylineOverlay>(
      std::vector<Coordinate>{tokyo, {35.685, 139.77}, {35.69, 139.765}, {35.688, 139.76}}));
  map->selectAnnotation(pins[0], false);
  map->viewForAnnotation(pins[0].get())->addPulseAnimation(1.3, 0.5);
  screen->setView(map);
  auto window = std::make_shared<Window>();
  window->setRootViewController(NavigationController::withRoot(screen));
  window->makeKeyAndVisible();
  window->layoutIfNeeded();

  BitmapContext surface(window->bounds().size, 2);
  Renderer::drawScreen(surface.context(), *window);  // tiles read in
  for (auto _ : state) {
    loop.clock->advance(1.0 / 120);
    Renderer::drawScreen(surface.context(), *window);
  }
  state.counters["pins"] = double(map->annotations().size());
  state.counters["tiles_in_memory"] = double(map->cachedTileCount());
  state.counters["zoom"] = map->tileZoom();
}
BENCHMARK(BM_HomeMapFrame)->Unit(benchmark::kMillisecond);

// Adding N pins and removing them again in a scattered order (second argument 1) or in the order
// they were added (0): the time a pin should not grow with N.
void BM_AddRemovePins(benchmark::State& state) {
  testing_support::ManualLoop loop;
  const auto n = static_cast<size_t>(state.range(0));
  auto delegate = std::make_shared<Faces>();
  auto map = std::make_shared<MapView>(Rect{0, 0, 320, 504});
  map->setDelegate(delegate);
  map->setRegion({{35.6812, 139.7671}, {0.02, 0.02}}, false);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(-0.009, 0.009);
  std::vector<std::shared_ptr<MapAnnotation>> pins;
  for (size_t i = 0; i < n; ++i)
    pins.push_back(
        std::make_shared<Pin>(Coordinate{35.6812 + jitter(rng), 139.7671 + jitter(rng)}));
  auto scattered = pins;
  if (state.range(1) != 0) std::shuffle(scattered.begin(), scattered.end(), rng);
  for (auto _ : state) {
    map->addAnnotations(pins);
    for (auto& p : scattered) map->removeAnnotation(p);
  }
  // Seconds a pin (added and removed once).
  state.counters["per_pin"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddRemovePins)
    ->ArgsProduct({{200, 800, 3200, 12800, 51200}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
