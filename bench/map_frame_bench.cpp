// One full frame of a map screen as the home map shows it: raster tiles from a tile package, 200
// face pins (one selected and pulsing), a circle and a trail overlay, under a navigation bar, at
// 320 x 568 points and 2 pixels per point, drawn into one reused surface as the desktop window
// does. The target is 8 ms a frame (120 Hz). BM_BareCairoMapFrame draws the same picture with
// cairo alone beside it.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

const Coordinate kTokyo{35.6812, 139.7671};

// The tile package is made once and kept for later runs (its name changes with its content).
std::string TilePackage() {
  const std::string path =
      (std::filesystem::temp_directory_path() / "tavri-bench-map-tiles-1.mbtiles").string();
  if (std::filesystem::exists(path)) return path;
  const std::string part = path + ".part-" + std::to_string(::getpid());
  {
    Database db;
    (void)db.open(part);
    (void)db.executeScript(
        "CREATE TABLE metadata (name TEXT, value TEXT);"
        "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
        "tile_data BLOB);");
    (void)db.executeUpdate("INSERT INTO metadata VALUES ('attribution', 'Bench tiles')");
    Point m = MercatorFromCoordinate(kTokyo);
    (void)db.beginTransaction();
    for (int z = 12; z <= 16; ++z)
      for (auto& p : TilesCovering({m.x - 0.0005, m.y - 0.0005, 0.001, 0.001}, z))
        (void)db.executeUpdate("INSERT INTO tiles VALUES (?, ?, ?, ?)", z, p.key.x,
                               (1 << z) - 1 - p.key.y, SqlBlob{Tile(z, p.key.x, p.key.y)});
    if (!db.commit()) return {};
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  return path;
}

// The home map's window: 200 face pins (the first selected and pulsing), a circle and a trail.
struct HomeMap {
  std::shared_ptr<Faces> delegate = std::make_shared<Faces>();
  std::shared_ptr<MapView> map;
  std::shared_ptr<Window> window;
  std::vector<std::shared_ptr<MapAnnotation>> pins;
  std::shared_ptr<CircleOverlay> circle;
  std::shared_ptr<PolylineOverlay> trail;

  explicit HomeMap(std::shared_ptr<TileSource> source) {
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("TAVRI");
    map = std::make_shared<MapView>(Rect{0, 0, 320, 504});
    map->setDelegate(delegate);
    map->setTileSource(std::move(source));
    map->setRegion({kTokyo, {0.02, 0.02}}, false);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.009, 0.009);
    for (int i = 0; i < 200; ++i)
      pins.push_back(std::make_shared<Pin>(
          Coordinate{kTokyo.latitude + jitter(rng), kTokyo.longitude + jitter(rng)}));
    map->addAnnotations(pins);
    circle = std::make_shared<CircleOverlay>(kTokyo, 300);
    trail = std::make_shared<PolylineOverlay>(
        std::vector<Coordinate>{kTokyo, {35.685, 139.77}, {35.69, 139.765}, {35.688, 139.76}});
    map->addOverlay(circle);
    map->addOverlay(trail);
    map->selectAnnotation(pins[0], false);
    map->viewForAnnotation(pins[0].get())->addPulseAnimation(1.3, 0.5);
    screen->setView(map);
    window = std::make_shared<Window>();
    window->setRootViewController(NavigationController::withRoot(screen));
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
};

// The home map over the tile package; nullptr, the benchmark skipped, when the package cannot
// be written.
std::unique_ptr<HomeMap> OpenHomeMap(benchmark::State& state) {
  const std::string path = TilePackage();
  if (path.empty()) {
    state.SkipWithError("cannot write the tile package");
    return nullptr;
  }
  return std::make_unique<HomeMap>(MBTilesSource::open(path));
}

void BM_HomeMapFrame(benchmark::State& state) {
  testing_support::ManualLoop loop;
  auto home = OpenHomeMap(state);
  if (!home) return;
  auto& map = home->map;
  auto& window = home->window;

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

// The peer: the same picture drawn with cairo alone into a surface of the same size, from what
// the map worked out beforehand (the tiles' places, the pins' frames, the overlays in points):
// the tiles decoded and scaled to their size on the screen once, a face made once, all of them
// copied at whole pixels each frame; the circle and the trail, a navigation bar with its title,
// the attribution.
void BM_BareCairoMapFrame(benchmark::State& state) {
  testing_support::ManualLoop loop;
  auto opened = OpenHomeMap(state);
  if (!opened) return;
  HomeMap& home = *opened;
  auto& map = *home.map;
  const Rect mapFrame = map.convertRect(map.bounds(), nullptr);
  const Size size = home.window->bounds().size;

  // The tiles the map shows, in its places.
  struct Placed {
    cairo_surface_t* image;
    Rect dest;
  };
  std::vector<Placed> tiles;
  {
    const double s = map.pointsPerMercatorUnit();
    const double w = map.bounds().width(), h = map.bounds().height();
    const Point mc = MercatorFromCoordinate(map.region().center);
    Database db;
    (void)db.open(TilePackage());  // written by OpenHomeMap
    for (auto& p :
         TilesCovering({mc.x - w / 2 / s, mc.y - h / 2 / s, w / s, h / s}, map.tileZoom())) {
      auto rs = db.executeQuery(
          "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?",
          p.key.z, p.key.x, (1 << p.key.z) - 1 - p.key.y);
      if (!rs.next()) continue;
      struct Reader {
        std::vector<std::uint8_t> bytes;
        size_t at = 0;
      } reader{rs.blob(0).bytes};
      cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
          [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->bytes.data() + r->at, length, data);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
          },
          &reader);
      const Rect& m = p.mercatorRect;
      const Rect dest{w / 2 + (m.minX() - mc.x) * s, h / 2 + (m.minY() - mc.y) * s, m.width() * s,
                      m.height() * s};
      const int pw = static_cast<int>(std::lround(dest.width() * 2));
      const int ph = static_cast<int>(std::lround(dest.height() * 2));
      cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      cairo_t* sc = cairo_create(scaled);
      cairo_scale(sc, double(pw) / cairo_image_surface_get_width(image),
                  double(ph) / cairo_image_surface_get_height(image));
      cairo_set_source_surface(sc, image, 0, 0);
      cairo_paint(sc);
      cairo_destroy(sc);
      cairo_surface_destroy(image);
      tiles.push_back({scaled, dest});
    }
  }
  // The face, as the delegate draws it, at 2 pixels per point.
  cairo_surface_t* face = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 80);
  {
    cairo_t* f = cairo_create(face);
    cairo_scale(f, 2, 2);
    cairo_set_source_rgb(f, 0.91, 0.23, 0.21);
    cairo_arc(f, 20, 20, 20, 0, 2 * M_PI);
    cairo_fill(f);
    cairo_set_source_rgb(f, 1, 1, 1);
    cairo_arc(f, 20, 20, 16, 0, 2 * M_PI);
    cairo_fill(f);
    cairo_destroy(f);
  }
  std::vector<Rect> pinFrames;
  for (auto& p : map.annotations()) pinFrames.push_back(map.viewForAnnotation(p.get())->frame());
  const Point circleCentre = map.convertCoordinateToPoint(home.circle->coordinate());
  const double circleRadius =
      300 / (2 * M_PI * 6378137.0 * std::cos(home.circle->coordinate().latitude * M_PI / 180)) *
      map.pointsPerMercatorUnit();
  std::vector<Point> trail;
  for (auto& c : home.trail->points()) trail.push_back(map.convertCoordinateToPoint(c));

  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * 2), static_cast<int>(size.height * 2));
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_save(cr);
    cairo_translate(cr, mapFrame.minX(), mapFrame.minY());
    cairo_rectangle(cr, 0, 0, mapFrame.width(), mapFrame.height());
    cairo_clip(cr);
    // Pictures are copied at whole device pixels, unfiltered.
    auto copy = [&](cairo_surface_t* image, double x, double y) {
      cairo_user_to_device(cr, &x, &y);
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_set_source_surface(cr, image, std::round(x), std::round(y));
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint(cr);
      cairo_restore(cr);
    };
    for (auto& t : tiles) copy(t.image, t.dest.minX(), t.dest.minY());
    cairo_arc(cr, circleCentre.x, circleCentre.y, circleRadius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.91, 0.23, 0.21, 0.15);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.91, 0.23, 0.21, 0.8);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    for (size_t i = 0; i < trail.size(); ++i) {
      if (i == 0)
        cairo_move_to(cr, trail[i].x, trail[i].y);
      else
        cairo_line_to(cr, trail[i].x, trail[i].y);
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    for (auto& f : pinFrames) copy(face, f.minX(), f.minY());
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_font_size(cr, 9);
    cairo_move_to(cr, mapFrame.width() - 54, mapFrame.height() - 4);
    cairo_show_text(cr, "Bench tiles");
    cairo_restore(cr);
    // The status bar and the navigation bar over it.
    cairo_rectangle(cr, 0, 0, size.width, mapFrame.minY());
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, 6, 15);
    cairo_show_text(cr, "TAVRI");
    cairo_move_to(cr, size.width / 2 - 14, 15);
    cairo_show_text(cr, "9:41");
    cairo_rectangle(cr, size.width - 32, 5, 22, 10);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, size.width - 30, 7, 18, 6);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 17);
    cairo_move_to(cr, size.width / 2 - 28, mapFrame.minY() - 16);
    cairo_show_text(cr, "TAVRI");
    cairo_move_to(cr, 0, mapFrame.minY() - 0.5);
    cairo_line_to(cr, size.width, mapFrame.minY() - 0.5);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  cairo_surface_destroy(face);
  for (auto& t : tiles) cairo_surface_destroy(t.image);
  state.counters["tiles"] = double(tiles.size());
  state.counters["pins"] = double(pinFrames.size());
}
BENCHMARK(BM_BareCairoMapFrame)->Unit(benchmark::kMillisecond);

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
