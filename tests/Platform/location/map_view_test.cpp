#include "Platform/location/map_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Platform/base/clock.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

namespace {

using platform::AnnotationView;
using platform::Coordinate;
using platform::CoordinateRegion;
using platform::MapAnnotation;
using platform::MapView;

class Pin : public MapAnnotation {
 public:
  explicit Pin(Coordinate c) : c_(c) {}
  Coordinate coordinate() const override { return c_; }

 private:
  Coordinate c_;
};

class Recorder : public platform::MapViewDelegate {
 public:
  std::shared_ptr<AnnotationView> viewForAnnotation(
      MapView& map, const std::shared_ptr<MapAnnotation>& a) override {
    auto v = map.dequeueReusableAnnotationView("pin");
    if (!v) v = std::make_shared<AnnotationView>(a, "pin");
    v->setFrame({0, 0, 10, 10});
    return v;
  }
  void didSelectAnnotationView(MapView&, AnnotationView& v) override {
    log.push_back(std::string(v.isSelected() ? "select" : "select-unselected"));
  }
  void didDeselectAnnotationView(MapView&, AnnotationView& v) override {
    log.push_back("deselect");
  }
  std::vector<std::string> log;
};

TEST(MapViewTest, InvalidRegionsAreRefusedAndTheRegionKept) {
  MapView map({0, 0, 320, 480});
  CoordinateRegion good{{35, 139}, {0.01, 0.01}};
  map.setRegion(good, true);
  EXPECT_TRUE(map.lastChangeAnimated());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (CoordinateRegion bad :
       {CoordinateRegion{{91, 0}, {1, 1}}, CoordinateRegion{{0, 181}, {1, 1}},
        CoordinateRegion{{0, 0}, {-1, 1}}, CoordinateRegion{{0, 0}, {1, 361}},
        CoordinateRegion{{nan, 0}, {1, 1}}}) {
    EXPECT_THROW(map.setRegion(bad, false), platform::InvalidRegionError);
    EXPECT_EQ(map.region(), good);
  }
  // A zero span is a valid region.
  EXPECT_NO_THROW(map.setRegion({{35, 139}, {0, 0}}, false));
}

TEST(MapViewTest, CoordinatesAndPointsConvertBothWays) {
  MapView map({0, 0, 200, 200});
  map.setRegion({{35.0, 139.0}, {0.01, 0.01}}, false);
  platform::Point c = map.convertCoordinateToPoint({35.0, 139.0});
  EXPECT_NEAR(c.x, 100, 1e-6);
  EXPECT_NEAR(c.y, 100, 1e-6);
  // North is up, east is right, and the region fits inside the view.
  platform::Point ne = map.convertCoordinateToPoint({35.005, 139.005});
  EXPECT_GT(ne.x, 100);
  EXPECT_LT(ne.y, 100);
  EXPECT_LE(ne.x, 200 + 1e-6);
  EXPECT_GE(ne.y, -1e-6);
  Coordinate back = map.convertPointToCoordinate({37, 151});
  platform::Point again = map.convertCoordinateToPoint(back);
  EXPECT_NEAR(again.x, 37, 1e-6);
  EXPECT_NEAR(again.y, 151, 1e-6);
}

TEST(MapViewTest, AnnotationsKeepOrderAndViewsAreReusedPerIdentifier) {
  auto map = std::make_shared<MapView>(platform::Rect{0, 0, 200, 200});
  auto rec = std::make_shared<Recorder>();
  map->setDelegate(rec);
  map->setRegion({{0, 0}, {1, 1}}, false);
  auto a = std::make_shared<Pin>(Coordinate{0, 0});
  auto b = std::make_shared<Pin>(Coordinate{0.1, 0.1});
  auto middle = std::make_shared<Pin>(Coordinate{0.05, 0});
  map->addAnnotations({a, middle, b});
  // One taken from the middle, one added twice: the rest keep their order.
  map->removeAnnotation(middle);
  map->addAnnotation(a);
  using List = std::vector<std::shared_ptr<MapAnnotation>>;
  EXPECT_EQ(map->annotations(), (List{a, b}));
  EXPECT_EQ(map->viewForAnnotation(middle.get()), nullptr);
  EXPECT_EQ(map->subviews().size(), 2u);
  EXPECT_EQ(map->viewForAnnotation(a.get())->center(), map->convertCoordinateToPoint({0, 0}));
  auto viewA = map->viewForAnnotation(a.get());
  auto viewB = map->viewForAnnotation(b.get());

  map->removeAnnotations(map->annotations());
  EXPECT_TRUE(map->annotations().empty());
  EXPECT_EQ(map->reusePoolSize("pin"), 3u);
  auto c = std::make_shared<Pin>(Coordinate{0.2, 0});
  map->addAnnotation(c);
  EXPECT_EQ(map->reusePoolSize("pin"), 2u);
  auto viewC = map->viewForAnnotation(c.get());
  EXPECT_EQ(viewC->annotation(), c);
  EXPECT_TRUE(viewC == viewA || viewC == viewB);
}

// Removing most pins, then adding more: the ones left are still found, in their order, placed
// and removable.
TEST(MapViewTest, PinsLeftAfterManyRemovalsKeepTheirViewsAndOrder) {
  auto map = std::make_shared<MapView>(platform::Rect{0, 0, 200, 200});
  map->setDelegate(std::make_shared<Recorder>());
  map->setRegion({{0, 0}, {1, 1}}, false);
  using List = std::vector<std::shared_ptr<MapAnnotation>>;
  List pins;
  for (int i = 0; i < 10; ++i) pins.push_back(std::make_shared<Pin>(Coordinate{0.04 * i, 0}));
  map->addAnnotations(pins);
  std::map<const MapAnnotation*, std::shared_ptr<AnnotationView>> views;
  for (auto& p : pins) views[p.get()] = map->viewForAnnotation(p.get());
  for (int i : {0, 2, 3, 5, 7, 8}) map->removeAnnotation(pins[i]);
  auto late = std::make_shared<Pin>(Coordinate{-0.1, 0});
  map->addAnnotation(late);
  EXPECT_EQ(map->annotations(), (List{pins[1], pins[4], pins[6], pins[9], late}));
  for (int i : {1, 4, 6, 9}) EXPECT_EQ(map->viewForAnnotation(pins[i].get()), views[pins[i].get()]);
  map->setRegion({{0.1, 0.1}, {1, 1}}, false);
  map->layoutIfNeeded();
  for (auto& p : map->annotations()) {
    EXPECT_EQ(map->viewForAnnotation(p.get())->center(),
              map->convertCoordinateToPoint(p->coordinate()));
  }
  map->removeAnnotation(pins[6]);
  EXPECT_EQ(map->viewForAnnotation(pins[6].get()), nullptr);
  EXPECT_EQ(map->annotations(), (List{pins[1], pins[4], pins[9], late}));
  EXPECT_EQ(map->subviews().size(), 4u);
}

TEST(MapViewTest, SelectionCallsTheDelegateBeforeReturningOneAtATime) {
  auto map = std::make_shared<MapView>(platform::Rect{0, 0, 200, 200});
  auto rec = std::make_shared<Recorder>();
  map->setDelegate(rec);
  auto a = std::make_shared<Pin>(Coordinate{0, 0});
  auto b = std::make_shared<Pin>(Coordinate{0.1, 0.1});
  map->addAnnotations({a, b});
  map->selectAnnotation(a, true);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"select"}));
  map->selectAnnotation(b, true);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"select", "deselect", "select"}));
  EXPECT_EQ(map->selectedAnnotations(), (std::vector<std::shared_ptr<MapAnnotation>>{b}));
  EXPECT_FALSE(map->viewForAnnotation(a.get())->isSelected());
  // Removing the selected annotation deselects it first.
  map->removeAnnotation(b);
  EXPECT_EQ(rec->log.back(), "deselect");
  EXPECT_TRUE(map->selectedAnnotations().empty());
}

TEST(MapViewTest, PulseRunsUpAndBackWithoutChangingTheModel) {
  // On the manual clock: the pulse begins at the very time the test reads.
  testing_support::ManualLoop loop;
  AnnotationView v(nullptr, "x");
  EXPECT_DOUBLE_EQ(v.presentationScale(0), 1);
  v.addPulseAnimation(1.4, 0.25);
  double begin = platform::Now();
  EXPECT_NEAR(v.presentationScale(begin + 0.25), 1.4, 1e-9);
  EXPECT_NEAR(v.presentationScale(begin + 0.5), 1.0, 1e-9);
  EXPECT_NEAR(v.presentationScale(begin + 0.75), 1.4, 1e-9);
  EXPECT_TRUE(v.transform().isIdentity());
  v.removeAllAnimations();
  EXPECT_FALSE(v.hasAnimations());
  EXPECT_DOUBLE_EQ(v.presentationScale(begin + 0.25), 1);
}

// Without tiles the map draws a graticule; a frame at any region the map can hold finishes and
// shows a few lines each way (the whole world once made a degenerate step and a frame that never
// ended; across the antimeridian the meridians were lost).
TEST(MapViewTest, EveryRegionDrawsAFewGraticuleLinesEachWay) {
  struct Case {
    const char* name;
    CoordinateRegion region;
  } cases[] = {
      {"the whole world (the default)", {{0, 0}, {180, 360}}},
      {"the whole world from its western edge", {{0, -180}, {180, 360}}},
      {"across the antimeridian", {{0, 180}, {20, 20}}},
      {"just west of the antimeridian", {{10, -179.999}, {1, 1}}},
      {"the north pole", {{90, 0}, {1, 1}}},
      {"the south pole, all longitudes", {{-90, 0}, {10, 360}}},
      {"a zero span", {{35.6812, 139.7671}, {0, 0}}},
      {"a zero span on the antimeridian", {{0, 180}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapView map({0, 0, 320, 504});
    if (std::string(c.name) != "the whole world (the default)") map.setRegion(c.region, false);
    EXPECT_EQ(map.region(), c.region);
    platform::BitmapContext bitmap(map.bounds().size, 1);
    map.drawRect(bitmap.context(), map.bounds());
    auto image = bitmap.takeImage();
    const int w = image->pixelWidth(), h = image->pixelHeight();
    auto drawn = [&](int x, int y) { return image->pixelAt(x, y).a > 0; };
    // A line is a column (row) drawn nearly all along; neighbouring ones are one line.
    auto count = [](int n, int m, auto&& at) {
      int lines = 0;
      bool in = false;
      for (int i = 0; i < n; ++i) {
        int hits = 0;
        for (int j = 0; j < m; ++j) hits += at(i, j) ? 1 : 0;
        const bool line = hits > m * 9 / 10;
        if (line && !in) ++lines;
        in = line;
      }
      return lines;
    };
    const int meridians = count(w, h, [&](int x, int y) { return drawn(x, y); });
    const int parallels = count(h, w, [&](int y, int x) { return drawn(x, y); });
    EXPECT_GE(meridians, 1);
    EXPECT_LE(meridians, 21);
    EXPECT_GE(parallels, 1);
    EXPECT_LE(parallels, 40);
  }
}

// A face of two colours split on the diagonal with a ring, at 2 pixels a point.
std::shared_ptr<platform::Image> Face(platform::Color a, platform::Color b, double side) {
  platform::BitmapContext bc({side, side}, 2);
  auto& ctx = bc.context();
  ctx.setFillColor(a);
  ctx.fillRect({0, 0, side, side});
  ctx.setFillColor(b);
  ctx.beginPath();
  ctx.moveTo(side, 0);
  ctx.lineTo(side, side);
  ctx.lineTo(0, side);
  ctx.fillPath();
  ctx.setStrokeColor(platform::Color::white());
  ctx.setLineWidth(2);
  ctx.beginPath();
  ctx.addRoundedRect({side / 4, side / 4, side / 2, side / 2}, side / 4);
  ctx.strokePath();
  return bc.takeImage();
}

// Drawn by its own code every time (a subclass has no shared picture).
class DrawnEachTime : public AnnotationView {
 public:
  using AnnotationView::AnnotationView;
};

// Round translucent pins over a white map at positions between pixels, as the home screen
// shows them.
std::shared_ptr<platform::Image> DrawPins(bool shared, const std::shared_ptr<platform::Image>& face,
                                          double side) {
  auto root = std::make_shared<platform::View>(platform::Rect{0, 0, 120, 60});
  root->setBackgroundColor(platform::Color::white());
  const double xs[] = {3.3, 41.55, 80.8};
  for (int i = 0; i < 3; ++i) {
    std::shared_ptr<AnnotationView> pin = shared ? std::make_shared<AnnotationView>(nullptr, "pin")
                                                 : std::make_shared<DrawnEachTime>(nullptr, "pin");
    pin->setImage(face);
    pin->setFrame({xs[i], 7.2 + i * 5.4, side, side});
    pin->setClipsToBounds(true);
    pin->layer().cornerRadius = side / 2;
    pin->setAlpha(0.8);
    root->addSubview(pin);
  }
  return platform::Renderer::renderView(*root);
}

int PixelsApart(const platform::Image& a, const platform::Image& b, int channel) {
  int n = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) {
      platform::Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
      double d = std::max(
          {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
      if (d * 255 > channel) ++n;
    }
  return n;
}

TEST(AnnotationPictures, SharedPinPicturesDrawAsThePinsThemselvesAndFollowImageAndSize) {
  const platform::Color red{0.9, 0.1, 0.1}, blue{0.1, 0.2, 0.9};
  auto face = Face(red, blue, 40);
  auto cached = DrawPins(true, face, 40);
  auto direct = DrawPins(false, face, 40);
  ASSERT_TRUE(cached && direct);
  // Edges may fall up to an eighth of a pixel apart: a fifth of the contrast at most.
  EXPECT_EQ(PixelsApart(*cached, *direct, 48), 0);

  // Another face, and the same face at another size: no picture of the first is reused.
  auto green = Face(platform::Color{0.1, 0.8, 0.2}, blue, 40);
  EXPECT_EQ(PixelsApart(*DrawPins(true, green, 40), *DrawPins(false, green, 40), 48), 0);
  EXPECT_EQ(PixelsApart(*DrawPins(true, face, 30), *DrawPins(false, face, 30), 48), 0);

  // One pin whose image changes shows the new one.
  auto root = std::make_shared<platform::View>(platform::Rect{0, 0, 40, 40});
  auto pin = std::make_shared<AnnotationView>(nullptr, "pin");
  pin->setImage(face);
  pin->setFrame({0, 0, 40, 40});
  root->addSubview(pin);
  platform::Color before = platform::Renderer::renderView(*root)->pixelAt(10, 10);
  pin->setImage(green);
  platform::Color after = platform::Renderer::renderView(*root)->pixelAt(10, 10);
  EXPECT_GT(before.r, 0.8);
  EXPECT_GT(after.g, 0.7);
  EXPECT_LT(after.r, 0.2);
}

// The map in a window, touched as a finger touches it: pins of 10 points.
class MapTouches : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    map = std::make_shared<MapView>(platform::Rect{0, 100, 320, 400});
    map->setTileSource(nullptr);
    map->setMultipleTouchEnabled(false);
    map->setDelegate(recorder);
    window->addSubview(map);
    map->setRegion({{35.0, 135.0}, {0.05, 0.05}}, false);
    pin = std::make_shared<Pin>(Coordinate{35.01, 135.01});
    map->addAnnotation(pin);
    window->layoutIfNeeded();
  }
  // Window coordinates of a point of the map.
  platform::Point inWindow(platform::Point p) const { return {p.x, p.y + 100}; }
  platform::Point pinPoint() const { return inWindow(map->viewForAnnotation(pin.get())->center()); }
  // A touch from `from` to `to` (window points) in `steps` moves, `dt` seconds apart.
  void drag(platform::Point from, platform::Point to, int steps = 6, double dt = 0) {
    window->sendTouch(platform::TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
      if (dt > 0) loop.runFor(dt);
      const double f = double(i) / steps;
      window->sendTouch(platform::TouchPhase::Moved,
                        {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    window->sendTouch(platform::TouchPhase::Ended, to);
    window->layoutIfNeeded();
  }
  platform::Point centre() const { return platform::MercatorFromCoordinate(map->region().center); }

  testing_support::ManualLoop loop;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<MapView> map;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<Pin> pin;
};

// A drag on the map moves it with the finger: the centre by the dragged distance in map units,
// the place under the finger stays under it, the pins move along, the zoom stays.
TEST_F(MapTouches, ADragMovesTheRegionWithTheFinger) {
  const platform::Point c0 = centre();
  const double s0 = map->pointsPerMercatorUnit();
  const platform::Point from{60, 400}, to{140, 330};
  const Coordinate grabbed = map->convertPointToCoordinate({from.x, from.y - 100});
  const platform::Point pin0 = map->viewForAnnotation(pin.get())->center();
  drag(from, to);
  EXPECT_NEAR(centre().x, c0.x - 80 / s0, 1e-12);
  EXPECT_NEAR(centre().y, c0.y + 70 / s0, 1e-12);
  EXPECT_NEAR(map->pointsPerMercatorUnit() / s0, 1, 1e-9) << "the zoom kept";
  const platform::Point under = map->convertCoordinateToPoint(grabbed);
  EXPECT_NEAR(under.x, to.x, 1e-6);
  EXPECT_NEAR(under.y, to.y - 100, 1e-6);
  const platform::Point pin1 = map->viewForAnnotation(pin.get())->center();
  EXPECT_NEAR(pin1.x - pin0.x, 80, 1e-6);
  EXPECT_NEAR(pin1.y - pin0.y, -70, 1e-6);
  // The region is what the view shows: its longitude span is the view's width.
  EXPECT_NEAR(map->region().span.longitudeDelta / 360 * s0, 320, 1e-6);
  EXPECT_NO_THROW(map->setRegion(map->region(), false));
  EXPECT_TRUE(recorder->log.empty()) << "a drag selects nothing";
  // Nothing glides after a drag placed at once, and the world ends at the poles.
  loop.runFor(2);
  EXPECT_NEAR(centre().x, c0.x - 80 / s0, 1e-12);
  map->setRegion({{80, 0}, {0, 60}}, false);
  drag({160, 150}, {160, 550}, 20);
  EXPECT_NEAR(map->convertPointToCoordinate({160, 0}).latitude, 85.0511, 1e-3);

  // Scrolling off: a drag leaves the map as it is.
  map->setScrollEnabled(false);
  const auto before = map->region();
  drag(from, to);
  EXPECT_EQ(map->region(), before);
}

// Pins still take taps; a drag that starts on a pin moves the map and selects nothing.
TEST_F(MapTouches, TapsOnPinsSelectAndDragsFromThemPan) {
  struct Case {
    const char* what;
    platform::Point move;  // from the pin, in points
    bool selects;
  };
  for (const Case& c : {Case{"a tap", {0, 0}, true}, Case{"a tap that wobbles", {4, -5}, true},
                        Case{"a drag", {-60, 40}, false}, Case{"a short drag", {0, 12}, false}}) {
    SCOPED_TRACE(c.what);
    map->deselectAnnotation(pin, false);
    recorder->log.clear();
    const platform::Point c0 = centre();
    const double s = map->pointsPerMercatorUnit();
    const platform::Point p = pinPoint();
    drag(p, {p.x + c.move.x, p.y + c.move.y}, 3);
    EXPECT_EQ(!map->selectedAnnotations().empty(), c.selects);
    EXPECT_EQ(recorder->log, c.selects ? std::vector<std::string>{"select"}
                                       : std::vector<std::string>{});
    if (c.selects) {
      EXPECT_EQ(centre(), c0) << "a tap does not pan";
    } else {
      EXPECT_NEAR(centre().x, c0.x - c.move.x / s, 1e-12);
      EXPECT_NEAR(centre().y, c0.y - c.move.y / s, 1e-12);
      EXPECT_NEAR(pinPoint().x, p.x + c.move.x, 1e-6) << "the pin stays under the finger";
      EXPECT_NEAR(pinPoint().y, p.y + c.move.y, 1e-6);
    }
  }
  // A drag from the map itself keeps the selection; a tap on the map ends it.
  map->selectAnnotation(pin, false);
  drag({40, 450}, {90, 420});
  EXPECT_FALSE(map->selectedAnnotations().empty());
  drag({40, 450}, {40, 450});
  EXPECT_TRUE(map->selectedAnnotations().empty());
}

// A flick glides on and comes to rest; a double tap zooms in twice around the tapped place, but
// not on a pin. The count of taps comes with each touch's start, as the desktop window sends it.
TEST_F(MapTouches, AFlickGlidesOnAndADoubleTapZoomsIn) {
  const platform::Point c0 = centre();
  const double s = map->pointsPerMercatorUnit();
  drag({200, 300}, {120, 300}, 4, 0.02);  // 80 points in 0.08 s
  const double released = centre().x;
  EXPECT_NEAR(released, c0.x + 80 / s, 1e-12);
  loop.runFor(0.5);
  const double gliding = centre().x;
  EXPECT_GT(gliding, released + 20 / s) << "it glides on the same way";
  loop.runFor(10);
  const double rest = centre().x;
  EXPECT_GT(rest, gliding);
  loop.runFor(5);
  EXPECT_EQ(centre().x, rest) << "and comes to rest";

  // A touch stops the glide where it is.
  drag({200, 300}, {120, 300}, 4, 0.02);
  loop.runFor(0.1);
  window->sendTouch(platform::TouchPhase::Began, {10, 110});
  const double held = centre().x;
  loop.runFor(1);
  EXPECT_EQ(centre().x, held);
  window->sendTouch(platform::TouchPhase::Ended, {10, 110});

  const platform::Point tapAt{100, 250};  // window points
  const Coordinate tapped = map->convertPointToCoordinate({tapAt.x, tapAt.y - 100});
  const double before = map->pointsPerMercatorUnit();
  window->sendTouch(platform::TouchPhase::Began, tapAt, 1);
  window->sendTouch(platform::TouchPhase::Ended, tapAt, 1);
  EXPECT_EQ(map->pointsPerMercatorUnit(), before) << "one tap does not zoom";
  window->sendTouch(platform::TouchPhase::Began, tapAt, 2);
  window->sendTouch(platform::TouchPhase::Ended, tapAt);
  EXPECT_NEAR(map->pointsPerMercatorUnit() / before, 2, 1e-9);
  const platform::Point still = map->convertCoordinateToPoint(tapped);
  EXPECT_NEAR(still.x, tapAt.x, 1e-6);
  EXPECT_NEAR(still.y, tapAt.y - 100, 1e-6);

  map->setRegion({{35.0, 135.0}, {0.05, 0.05}}, false);
  window->layoutIfNeeded();
  const double zoomed = map->pointsPerMercatorUnit();
  const platform::Point p = pinPoint();
  window->sendTouch(platform::TouchPhase::Began, p, 1);
  window->sendTouch(platform::TouchPhase::Ended, p, 1);
  window->sendTouch(platform::TouchPhase::Began, p, 2);
  window->sendTouch(platform::TouchPhase::Ended, p);
  EXPECT_EQ(map->pointsPerMercatorUnit(), zoomed) << "pins take their own taps";
  EXPECT_FALSE(map->selectedAnnotations().empty());

  map->setZoomEnabled(false);
  window->sendTouch(platform::TouchPhase::Began, tapAt, 2);
  window->sendTouch(platform::TouchPhase::Ended, tapAt);
  EXPECT_EQ(map->pointsPerMercatorUnit(), zoomed);
}

}  // namespace
