/*
 * Converts coordinates to and from the Web Mercator unit square, then draws a map view from them:
 * raster tiles from a TileSource (or a faint graticule without one), then overlay renderers and
 * the pins' pulses. Annotation pins are subviews placed at their coordinates during layout.
 * region_ is the only stored position: projection() derives and caches the scale and Mercator
 * centre from it and the bounds, and panning, gliding and double taps all go through showCentre,
 * which rewrites region_. Annotations live in entries_, which may hold empty slots, indexed by
 * entryIndex_ and compacted lazily. Tile callbacks hold a weak pointer and are dropped unless
 * their key is still in requestedTiles_.
 */
#include "Platform/location/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "Platform/base/clock.h"
#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/scroll_view.h"

namespace platform {

namespace {

// Latitudes beyond this are clamped in MercatorFromCoordinate, so the log(tan + sec) there stays
// finite at ±90.
constexpr double kMaxMercatorLatitude = 85.05112878;
// Smallest span in degrees that scaleFor uses, so a zero span gives a finite scale; doubleTapped
// also stops zooming at a view this many degrees wide.
constexpr double kMinSpan = 0.0005;
// Used by CircleRenderer: the circumference 2πR times cos(latitude) gives metres per world width
// at that latitude.
constexpr double kEarthRadius = 6378137.0;  // metres, the Web Mercator sphere

bool Finite(double v) { return std::isfinite(v); }

// The message of InvalidRegionError: centre as (latitude, longitude), then span as (latitude,
// longitude) deltas.
std::string RegionText(const CoordinateRegion& r) {
  return "invalid region: centre (" + FormatDouble(r.center.latitude) + ", " +
         FormatDouble(r.center.longitude) + "), span (" + FormatDouble(r.span.latitudeDelta) +
         ", " + FormatDouble(r.span.longitudeDelta) + ")";
}

}  // namespace

// All four numbers must be finite (NaN and infinity fail first), the centre must lie within ±90
// and ±180, and the spans must be non-negative, at most 180 degrees of latitude and 360 of
// longitude. A zero span is valid.
bool IsValidRegion(const CoordinateRegion& r) {
  const double lat = r.center.latitude, lng = r.center.longitude;
  const double dlat = r.span.latitudeDelta, dlng = r.span.longitudeDelta;
  if (!Finite(lat) || !Finite(lng) || !Finite(dlat) || !Finite(dlng)) return false;
  if (lat < -90 || lat > 90 || lng < -180 || lng > 180) return false;
  return dlat >= 0 && dlat <= 180 && dlng >= 0 && dlng <= 360;
}

InvalidRegionError::InvalidRegionError(const CoordinateRegion& region)
    : std::invalid_argument(RegionText(region)) {}

// x runs from 0 at longitude -180 to 1 at 180; y from 0 at the north edge to 1 at the south.
// Example: (0, 0) gives x = 180/360 = 0.5, and tan 0 + 1/cos 0 = 1, log 1 = 0, so y = 0.5.
Point MercatorFromCoordinate(const Coordinate& c) {
  double lat = std::clamp(c.latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
  double phi = lat * std::numbers::pi / 180;
  double x = (c.longitude + 180) / 360;
  double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2;
  return {x, y};
}

// The inverse: latitude = atan(sinh(π(1 − 2y))); y = 0.5 gives 0. x is not wrapped, so x outside
// [0, 1] yields a longitude beyond ±180; the callers wrap x first.
Coordinate CoordinateFromMercator(const Point& p) {
  double lng = p.x * 360 - 180;
  double n = std::numbers::pi * (1 - 2 * p.y);
  double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
  return {lat, lng};
}

// ---- AnnotationView

AnnotationView::AnnotationView(std::shared_ptr<MapAnnotation> annotation,
                               std::string reuseIdentifier)
    : View(Rect{0, 0, 0, 0}),
      annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {
  // Not opaque: the default pin's round shape leaves corners of its frame unpainted, and the map
  // must show there.
  setOpaque(false);
}

// The frame takes the image's size around the current centre, so the pin stays on its coordinate.
// A null image keeps the old frame.
void AnnotationView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  if (image_) {
    Point c = center();
    Size s = image_->size();
    setFrame({c.x - s.width / 2, c.y - s.height / 2, s.width, s.height});
  }
  setNeedsDisplay();
}

// Only the flag is kept; the animated argument has no effect here.
void AnnotationView::setSelected(bool selected, bool) { selected_ = selected; }

// The start time is kept; presentationScale reads it on every draw, and the pulse repeats until
// removeAllAnimations.
void AnnotationView::addPulseAnimation(double toScale, double duration) {
  pulse_ = Pulse{toScale, duration, Now()};
}

void AnnotationView::removeAllAnimations() { pulse_.reset(); }

double AnnotationView::presentationScale(double now) const {
  // Without a pulse, or with a non-positive duration (which would divide by zero), the scale is 1.
  if (!pulse_ || pulse_->duration <= 0) return 1;
  // One cycle runs up then back down; ease in and out as the phone's default timing does.
  double t = std::max(0.0, now - pulse_->begin) / pulse_->duration;
  // Example: duration 1 and 1.5 seconds since the start give t = 1.5, phase 1.5, f = 0.5, eased (1
  // − cos(π/2))/2 = 0.5; toScale 2 then gives 1.5.
  double phase = std::fmod(t, 2.0);
  double f = phase <= 1 ? phase : 2 - phase;
  double eased = (1 - std::cos(f * std::numbers::pi)) / 2;
  return 1 + (pulse_->toScale - 1) * eased;
}

// The image fills the whole bounds, so setImage's frame sizing decides the drawn size.
void AnnotationView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (image_) ctx.drawImage(*image_, Rect{0, 0, bounds().width(), bounds().height()});
}

std::shared_ptr<const void> AnnotationView::pictureSource() const {
  // A subclass may draw more than the image.
  if (typeid(*this) != typeid(AnnotationView)) return nullptr;
  // For a plain AnnotationView the image alone decides what is drawn, so it stands for the
  // picture.
  return image_;
}

// Taps reach the map only when the superview is a MapView; the point is taken in the map's
// coordinates, or the view's centre (already in the map's coordinates) when no touch is given.
void AnnotationView::touchesEnded(const Touches& touches) {
  auto map = std::dynamic_pointer_cast<MapView>(superview());
  if (!map) return;
  map->annotationViewTapped(*this,
                            touches.empty() ? center() : touches.front().locationInView(map.get()));
}

namespace {

// The map's own pin: a red dot with a white ring.
class DefaultPinView : public AnnotationView {
 public:
  using AnnotationView::AnnotationView;
  // Two concentric ellipses: white inset 1, red inset 4, leaving a 3-point white ring; on the 16
  // by 16 default frame the red dot is 8 points wide.
  void drawRect(DrawingContext& ctx, const Rect& rect) override {
    Rect b{0, 0, bounds().width(), bounds().height()};
    ctx.setFillColor(Color::white());
    ctx.fillEllipse(b.insetBy(1, 1));
    ctx.setFillColor(Color(0.9, 0.2, 0.2));
    ctx.fillEllipse(b.insetBy(4, 4));
  }
};

}  // namespace

// ---- overlays

CircleRenderer::CircleRenderer(std::shared_ptr<CircleOverlay> circle)
    : OverlayRenderer(std::move(circle)) {}

// Metres become points via metres × Mercator units per metre × points per Mercator unit. At
// latitude 60° the cosine is 0.5, so each metre spans twice the units it does at the equator. Fill
// comes before stroke so the outline lies on top.
void CircleRenderer::draw(DrawingContext& ctx, const MapView& map) const {
  auto circle = std::static_pointer_cast<CircleOverlay>(overlay());
  Point c = map.convertCoordinateToPoint(circle->coordinate());
  // Metres to Mercator units at the circle's latitude.
  double lat = circle->coordinate().latitude * std::numbers::pi / 180;
  double unitsPerMetre = 1 / (2 * std::numbers::pi * kEarthRadius * std::cos(lat));
  double r = circle->radius() * unitsPerMetre * map.pointsPerMercatorUnit();
  Rect box{c.x - r, c.y - r, 2 * r, 2 * r};
  if (fillColor) {
    ctx.setFillColor(*fillColor);
    ctx.fillEllipse(box);
  }
  if (strokeColor && lineWidth > 0) {
    ctx.setStrokeColor(*strokeColor);
    ctx.setLineWidth(lineWidth);
    ctx.strokeEllipse(box);
  }
}

PolylineRenderer::PolylineRenderer(std::shared_ptr<PolylineOverlay> line)
    : OverlayRenderer(std::move(line)) {}

// Nothing is drawn with fewer than two points, no stroke colour or a non-positive width. Each
// point is placed on its own relative to the view's centre, then joined in order.
void PolylineRenderer::draw(DrawingContext& ctx, const MapView& map) const {
  auto line = std::static_pointer_cast<PolylineOverlay>(overlay());
  if (line->points().size() < 2 || !strokeColor || lineWidth <= 0) return;
  ctx.beginPath();
  bool first = true;
  for (const auto& c : line->points()) {
    Point p = map.convertCoordinateToPoint(c);
    if (first)
      ctx.moveTo(p.x, p.y);
    else
      ctx.lineTo(p.x, p.y);
    first = false;
  }
  ctx.setStrokeColor(*strokeColor);
  ctx.setLineWidth(lineWidth);
  ctx.setLineJoin(LineJoin::Round);
  ctx.setLineCap(LineCap::Round);
  ctx.strokePath();
}

// ---- MapView

MapView::MapView(const Rect& frame) : View(frame) {
  // The background shows wherever no tile or fallback covers the view; clipping cuts tiles and
  // pins at the edges.
  setBackgroundColor(Color::rgb255(242, 239, 233));
  setClipsToBounds(true);
  tileSource_ = SharedTileSource();
}

// Outstanding requests are cancelled so the source drops their callbacks; the weak pointer in each
// callback covers any that still run.
MapView::~MapView() {
  stopGliding();
  if (tileSource_)
    for (auto& key : requestedTiles_) tileSource_->cancel(key);
}

// The decoded tiles belong to the old source, so all are dropped with its cancelled requests;
// setting the same source keeps them.
void MapView::setTileSource(std::shared_ptr<TileSource> source) {
  if (source == tileSource_) return;
  if (tileSource_)
    for (auto& key : requestedTiles_) tileSource_->cancel(key);
  requestedTiles_.clear();
  tileImages_.clear();
  tileIndex_.clear();
  tileSource_ = std::move(source);
  setNeedsDisplay();
}

// Zoom of the tiles to fetch at the current scale, limited to the source's range; 0 without a
// source.
int MapView::tileZoom() const {
  if (!tileSource_) return 0;
  return TileZoomFor(pointsPerMercatorUnit(), Screen::scale(), tileSource_->minZoom(),
                     tileSource_->maxZoom());
}

// Each hit moves to the front of tileImages_, which tileArrived trims from the back, so the least
// recently drawn tiles go first. splice keeps the iterator in tileIndex_ valid.
std::shared_ptr<Image> MapView::tileImage(const TileKey& key) {
  auto it = tileIndex_.find(key);
  if (it == tileIndex_.end()) return nullptr;
  tileImages_.splice(tileImages_.begin(), tileImages_, it->second);
  return it->second->second;
}

void MapView::tileArrived(const TileKey& key, std::optional<std::vector<std::uint8_t>> data) {
  // A tile no longer asked for (it left the view, or the source changed) is never shown.
  if (!requestedTiles_.erase(key)) return;
  // Missing or undecodable data leaves the key neither requested nor cached, so the next draw asks
  // for it again.
  std::shared_ptr<Image> image = data ? Image::decode(*data) : nullptr;
  if (!image) return;
  // A key already present is replaced by the new image at the front.
  if (auto it = tileIndex_.find(key); it != tileIndex_.end()) {
    tileImages_.erase(it->second);
    tileIndex_.erase(it);
  }
  tileImages_.emplace_front(key, std::move(image));
  tileIndex_[key] = tileImages_.begin();
  // Beyond kMaxTileImages the least recently used tiles go, with their index entries.
  while (tileImages_.size() > kMaxTileImages) {
    tileIndex_.erase(tileImages_.back().first);
    tileImages_.pop_back();
  }
  // A source that answers inside request (a local file) calls here during drawTiles; the image is
  // then drawn by the loop that follows, so no second display is asked for.
  if (!drawingTiles_) setNeedsDisplay();
}

// Returns false only without a source, so drawRect draws the graticule instead; with a zero size
// or scale it draws nothing yet returns true. The visible rectangle is in unwrapped Mercator
// units: w = 400 at s = 1600 spans 0.25 of the world.
bool MapView::drawTiles(DrawingContext& ctx) {
  if (!tileSource_) return false;
  double s = pointsPerMercatorUnit();
  double w = bounds().width(), h = bounds().height();
  if (s <= 0 || w <= 0 || h <= 0) return true;
  Point mc = MercatorFromCoordinate(region_.center);
  Rect visible(mc.x - w / 2 / s, mc.y - h / 2 / s, w / s, h / s);
  auto toView = [&](const Rect& m) {
    return Rect(w / 2 + (m.minX() - mc.x) * s, h / 2 + (m.minY() - mc.y) * s, m.width() * s,
                m.height() * s);
  };
  auto placements = TilesCovering(visible, tileZoom());
  std::set<TileKey> wanted;
  for (auto& p : placements) wanted.insert(p.key);
  // Tiles that left the view are no longer wanted.
  for (auto it = requestedTiles_.begin(); it != requestedTiles_.end();) {
    if (wanted.count(*it)) {
      ++it;
      continue;
    }
    tileSource_->cancel(*it);
    it = requestedTiles_.erase(it);
  }
  drawingTiles_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  for (auto& p : placements) {
    // A key already decoded or already in flight is not asked for again, so each key has at most
    // one outstanding request.
    if (tileIndex_.count(p.key) || requestedTiles_.count(p.key)) continue;
    requestedTiles_.insert(p.key);
    TileKey key = p.key;
    // The callback holds only a weak pointer, so an answer after the view is gone does nothing.
    tileSource_->request(key, [weak, key](std::optional<std::vector<std::uint8_t>> data) {
      if (auto self = std::static_pointer_cast<MapView>(weak.lock()))
        self->tileArrived(key, std::move(data));
    });
  }
  drawingTiles_ = false;
  for (auto& p : placements) {
    Rect dest = toView(p.mercatorRect);
    if (auto image = tileImage(p.key)) {
      ctx.drawImage(*image, dest);
      continue;
    }
    // Meanwhile the nearest lower zoom that is at hand, scaled up and cut to this tile.
    TileKey k = p.key;
    double size = p.mercatorRect.width();
    // At most six levels up, a parent 64 times the tile's width; size doubles with each level.
    for (int up = 1; up <= 6 && k.z > 0; ++up) {
      k = k.parent();
      size *= 2;
      auto image = tileImage(k);
      if (!image) continue;
      // The parent's corner is the tile's corner rounded down to a multiple of the parent's size;
      // 1e-9 keeps an exact multiple from rounding below itself. Example: minX 0.75, width 0.25,
      // one level up (size 0.5): floor(1.5) × 0.5 = 0.5.
      Rect parent(std::floor(p.mercatorRect.minX() / size + 1e-9) * size,
                  std::floor(p.mercatorRect.minY() / size + 1e-9) * size, size, size);
      ctx.save();
      // The clip keeps only the part of the enlarged parent that lies under this tile.
      ctx.clipToRect(dest);
      ctx.drawImage(*image, toView(parent));
      ctx.restore();
      break;
    }
  }
  return true;
}

// A bottom-right label no wider than the view less 8 points, on half-transparent white padded 3
// points across and 1 point down on each side.
void MapView::drawAttribution(DrawingContext& ctx) {
  if (!tileSource_) return;
  std::string text = tileSource_->attribution();
  if (text.empty()) return;
  TextStyle style;
  style.font = Font::systemFont(9);
  style.color = Color(0.2, 0.2, 0.2, 1);
  Size size = MeasureText(text, style, bounds().width() - 8);
  Rect box(bounds().width() - size.width - 6, bounds().height() - size.height - 2, size.width + 6,
           size.height + 2);
  ctx.setFillColor(Color(1, 1, 1, 0.7));
  ctx.fillRect(box);
  ctx.drawText(text, Rect(box.minX() + 3, box.minY() + 1, size.width, size.height), style);
}

// An invalid region throws InvalidRegionError and leaves the map as it was. The region is stored
// as given; the scale is derived later by projection(). The animated flag is only recorded.
void MapView::setRegion(const CoordinateRegion& region, bool animated) {
  if (!IsValidRegion(region)) throw InvalidRegionError(region);
  region_ = region;
  lastChangeAnimated_ = animated;
  setNeedsLayout();
  setNeedsDisplay();
}

// The span is kept as it is.
void MapView::setCenterCoordinate(const Coordinate& c, bool animated) {
  setRegion({c, region_.span}, animated);
}

// Turning it on only creates the annotation; turning it off removes it from the map before
// dropping it.
void MapView::setShowsUserLocation(bool v) {
  showsUserLocation_ = v;
  if (v && !userLocation_) {
    userLocation_ = std::make_shared<UserLocationAnnotation>();
  } else if (!v && userLocation_) {
    removeAnnotation(userLocation_);
    userLocation_.reset();
  }
}

// Only live entries are indexed, so a removed annotation is never found in its empty slot.
MapView::Entry* MapView::entryFor(const MapAnnotation* a) {
  auto it = entryIndex_.find(a);
  return it == entryIndex_.end() ? nullptr : &entries_[it->second];
}

const MapView::Entry* MapView::entryFor(const MapAnnotation* a) const {
  auto it = entryIndex_.find(a);
  return it == entryIndex_.end() ? nullptr : &entries_[it->second];
}

// Rebuilt only after a removal, skipping empty slots and keeping the order in which annotations
// were added.
const std::vector<std::shared_ptr<MapAnnotation>>& MapView::annotations() const {
  if (annotationsStale_) {
    annotations_.clear();
    annotations_.reserve(entries_.size());
    for (auto& e : entries_)
      if (e.annotation) annotations_.push_back(e.annotation);
    annotationsStale_ = false;
  }
  return annotations_;
}

// Null and already-present annotations are ignored.
void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& a) {
  if (!a || entryFor(a.get())) return;
  // While the cached list is current, appending keeps it so; when stale, the rebuild will include
  // this one.
  if (!annotationsStale_) annotations_.push_back(a);
  std::shared_ptr<AnnotationView> view;
  // The delegate may supply a view; otherwise a 16-point default pin with the reuse identifier
  // "default" is made.
  if (auto d = delegate()) view = d->viewForAnnotation(*this, a);
  if (!view) {
    view = std::make_shared<DefaultPinView>(a, "default");
    view->setFrame({0, 0, 16, 16});
  }
  view->setAnnotation(a);
  // Compaction must come before the new index is taken, since it shrinks entries_.
  closeUpEntries();
  entryIndex_[a.get()] = entries_.size();
  entries_.push_back({a, view});
  addSubview(view);
  placeView(*view);
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& list) {
  for (auto& a : list) addAnnotation(a);
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& a) {
  if (!a || !entryFor(a.get())) return;
  // A selected annotation is deselected first (its delegate hears it).
  if (selected_ == a) deselectAnnotation(a, false);
  // Looked up again: the delegate, hearing the deselection, may have removed it.
  auto found = entryIndex_.find(a.get());
  if (found == entryIndex_.end()) return;
  // The slot stays as an empty place so the other entries' indices remain valid.
  auto view = std::move(entries_[found->second].view);
  entries_[found->second].annotation.reset();
  entryIndex_.erase(found);
  // Once every slot is empty the vector is cleared; example: the third removal of three entries.
  if (++holes_ == entries_.size()) {
    entries_.clear();
    holes_ = 0;
  }
  annotationsStale_ = true;
  // The delegate may have selected it again while hearing the deselection.
  if (selected_ == a) selected_.reset();
  view->setSelected(false, false);
  view->removeFromSuperview();
  // Only views with a reuse identifier are pooled, default pins under "default".
  if (!view->reuseIdentifier().empty()) reusePool_[view->reuseIdentifier()].push_back(view);
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& list) {
  // A copy: the list may be annotations() itself.
  auto copy = list;
  for (auto& a : copy) removeAnnotation(a);
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const MapAnnotation* a) const {
  const Entry* e = entryFor(a);
  return e ? e->view : nullptr;
}

// The most recently pooled view comes first, reset by prepareForReuse; null when the pool for that
// identifier is empty.
std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(
    const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto view = it->second.back();
  it->second.pop_back();
  view->prepareForReuse();
  return view;
}

std::size_t MapView::reusePoolSize(const std::string& identifier) const {
  auto it = reusePool_.find(identifier);
  return it == reusePool_.end() ? 0 : it->second.size();
}

// At most one annotation is selected at a time.
std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
  if (!selected_) return {};
  return {selected_};
}

// Null, unknown and already-selected annotations are ignored; any other selection is deselected
// first.
void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated) {
  Entry* e = a ? entryFor(a.get()) : nullptr;
  if (!e || selected_ == a) return;
  if (selected_) deselectAnnotation(selected_, animated);
  // The delegate may have changed the map while hearing the deselection.
  e = entryFor(a.get());
  if (!e) return;
  selected_ = a;
  auto view = e->view;
  view->setSelected(true, animated);
  // The selected pin is drawn above the others and gets taps first.
  bringSubviewToFront(view.get());
  if (auto d = delegate()) d->didSelectAnnotationView(*this, *view);
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
  // A copy: the argument may be selected_ itself, which is cleared below.
  auto a = annotation;
  if (!a || selected_ != a) return;
  selected_.reset();
  Entry* e = entryFor(a.get());
  if (!e) return;
  auto view = e->view;
  view->setSelected(false, animated);
  // Under the other pins: the next tap on a pile reaches the one below.
  for (auto& s : subviews()) {
    if (!std::dynamic_pointer_cast<AnnotationView>(s)) continue;
    if (s != view) insertSubviewBelow(view, s.get());
    break;
  }
  if (auto d = delegate()) d->didDeselectAnnotationView(*this, *view);
}

// A tap on an unselected pin selects it. A tap on the selected one passes to the topmost other
// visible pin whose frame holds the point; with none, selectAnnotation sees the same annotation
// and does nothing.
void MapView::annotationViewTapped(AnnotationView& v, const Point& point) {
  auto a = v.annotation();
  if (!a) return;
  if (a == selected_) {
    // The views are drawn in subview order: the next one down the pile is taken.
    const auto views = subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
      auto other = std::dynamic_pointer_cast<AnnotationView>(*it);
      if (!other || other.get() == &v || other->isHidden() || !other->annotation()) continue;
      if (!other->frame().contains(point)) continue;
      a = other->annotation();
      break;
    }
  }
  selectAnnotation(a, true);
}

void MapView::touchesBegan(const Touches& touches) {
  // A finger on a gliding map holds it.
  stopGliding();
  View::touchesBegan(touches);
}

void MapView::touchesEnded(const Touches& touches) {
  // A tap on the map itself deselects.
  if (selected_) deselectAnnotation(selected_, true);
}

// ---- panning and zooming

namespace {
// The speed kept after each millisecond of gliding.
constexpr double kGlideDecayPerMs = 0.997;

// Two taps on the map zoom it; taps on pins are the pins' own.
class MapDoubleTapRecognizer : public TapGestureRecognizer {
 public:
  MapDoubleTapRecognizer() { numberOfTapsRequired = 2; }
  // Touches that start on a pin fail the recognizer, so a double tap on pins never zooms.
  void touchesBegan(const Touches& t) override {
    if (!t.empty() && std::dynamic_pointer_cast<AnnotationView>(t.front().view.lock())) {
      setState(State::Failed);
      return;
    }
    taps_ = t.empty() ? 1 : t.front().tapCount;
    TapGestureRecognizer::touchesBegan(t);
  }
  // The count of taps comes with the touch's start (the window sends it there).
  void touchesEnded(const Touches& t) override {
    Touches ended = t;
    // Each ending touch gets at least the tap count seen when it began.
    for (auto& touch : ended) touch.tapCount = std::max(touch.tapCount, taps_);
    TapGestureRecognizer::touchesEnded(ended);
  }

 private:
  int taps_ = 1;
};
}  // namespace

// Gestures are installed on joining a superview; installGestures adds them only once.
void MapView::didMoveToSuperview() {
  View::didMoveToSuperview();
  installGestures();
}

void MapView::installGestures() {
  // Nothing is installed twice, nor for a view not owned by a shared_ptr, since the targets hold a
  // weak pointer to it.
  if (panRecognizer_ || weak_from_this().expired()) return;
  std::weak_ptr<View> weak = weak_from_this();
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->setOwnerTag(this);
  pan->addTarget(this, "pan", [weak](GestureRecognizer& g) {
    if (auto self = std::static_pointer_cast<MapView>(weak.lock()))
      self->panned(static_cast<PanGestureRecognizer&>(g));
  });
  // The recognizers start from the current flags, so flags set before installation still apply.
  pan->setEnabled(scrollEnabled_);
  auto tap = std::make_shared<MapDoubleTapRecognizer>();
  tap->setOwnerTag(this);
  tap->addTarget(this, "zoom", [weak](GestureRecognizer& g) {
    if (auto self = std::static_pointer_cast<MapView>(weak.lock())) self->doubleTapped(g);
  });
  tap->setEnabled(zoomEnabled_);
  panRecognizer_ = pan;
  doubleTapRecognizer_ = tap;
  addGestureRecognizer(pan);
  addGestureRecognizer(tap);
}

// Turning scrolling off also stops a glide in progress.
void MapView::setScrollEnabled(bool v) {
  scrollEnabled_ = v;
  if (panRecognizer_) panRecognizer_->setEnabled(v);
  if (!v) stopGliding();
}

void MapView::setZoomEnabled(bool v) {
  zoomEnabled_ = v;
  if (doubleTapRecognizer_) doubleTapRecognizer_->setEnabled(v);
}

void MapView::panned(PanGestureRecognizer& pan) {
  using S = GestureRecognizer::State;
  // The start centre and scale are fixed at Began; each update measures the total translation from
  // them, so the scale cannot drift during a drag. Example: at 1000 points per unit, a finger 50
  // points right moves the centre 0.05 west.
  if (pan.state() == S::Began) {
    stopGliding();
    panStart_ = projection().centre;
    panScale_ = pointsPerMercatorUnit();
  }
  // A zero, NaN or infinite scale would make the division below meaningless.
  if (!(panScale_ > 0) || !std::isfinite(panScale_)) return;
  if (pan.state() != S::Began && pan.state() != S::Changed && pan.state() != S::Ended) return;
  // The map moves with the finger: the centre goes the other way.
  const Point t = pan.translationInView(this);
  showCentre({panStart_.x - t.x / panScale_, panStart_.y - t.y / panScale_}, panScale_);
  if (pan.state() == S::Ended) {
    const Point v = pan.velocityInView(this);
    // Only a release at kMinimumGlideSpeed or faster keeps the map moving.
    if (std::hypot(v.x, v.y) >= kMinimumGlideSpeed) glide(v);
  }
}

// The scale is fixed when the glide starts; each step moves the centre back by the distance given
// divided by it, and a step that finds the view gone returns false.
void MapView::glide(Point velocity) {
  stopGliding();
  const double scale = pointsPerMercatorUnit();
  if (!(scale > 0)) return;
  std::weak_ptr<View> weak = weak_from_this();
  glideTimer_ = Glide(
      velocity, kGlideDecayPerMs,
      [weak, scale](Point distance) {
        auto self = std::static_pointer_cast<MapView>(weak.lock());
        if (!self) return false;
        const Point c = self->projection().centre;
        self->showCentre({c.x - distance.x / scale, c.y - distance.y / scale}, scale);
        return true;
      },
      [weak] {
        if (auto self = std::static_pointer_cast<MapView>(weak.lock())) self->stopGliding();
      });
}

void MapView::stopGliding() {
  if (glideTimer_) glideTimer_->invalidate();
  glideTimer_.reset();
}

// Zooms only on a finished double tap and never zooms out. Example: s = 1000, a tap 100 points
// right of the centre gives tapped.x = c.x + 0.1; at 2000 the new centre is c.x + 0.05, which puts
// the tapped place 0.05 × 2000 = 100 points right again.
void MapView::doubleTapped(GestureRecognizer& tap) {
  if (tap.state() != GestureRecognizer::State::Ended) return;
  stopGliding();
  const double s = pointsPerMercatorUnit(), w = bounds().width(), h = bounds().height();
  if (!(s > 0) || !(w > 0) || !(h > 0)) return;
  // Twice as near, as far as the nearest region a map shows; the tapped place stays put.
  const double nearest = w / (kMinSpan / 360);
  const double zoomed = std::max(s, std::min(2 * s, nearest));
  const Point c = projection().centre, p = tap.locationInView(this);
  const Point tapped{c.x + (p.x - w / 2) / s, c.y + (p.y - h / 2) / s};
  showCentre({tapped.x + (c.x - tapped.x) * s / zoomed, tapped.y + (c.y - tapped.y) * s / zoomed},
             zoomed);
}

// Takes a Mercator centre and scale and writes them back as region_. Bad numbers are ignored.
void MapView::showCentre(Point m, double s) {
  const double w = bounds().width(), h = bounds().height();
  if (!(s > 0) || !std::isfinite(s) || !std::isfinite(m.x) || !std::isfinite(m.y)) return;
  const double half = h / 2 / s;
  // The view stays within the world's rows; a view taller than the world is centred. Example: h =
  // 400, s = 1000 gives half = 0.2, so y lies in [0.2, 0.8].
  m.y = 2 * half >= 1 ? 0.5 : std::clamp(m.y, half, 1 - half);
  // x wraps into [0, 1), so panning across the antimeridian continues on the other side.
  m.x -= std::floor(m.x);
  Coordinate centre = CoordinateFromMercator(m);
  centre.longitude = std::clamp(centre.longitude, -180.0, 180.0);
  const double north = CoordinateFromMercator({0, std::clamp(m.y - half, 0.0, 1.0)}).latitude;
  const double south = CoordinateFromMercator({0, std::clamp(m.y + half, 0.0, 1.0)}).latitude;
  CoordinateSpan span;
  span.longitudeDelta = std::min(360.0, w / s * 360);
  // Twice the smaller of the distances in degrees to the top and bottom edges, so the span is
  // symmetric about the centre.
  span.latitudeDelta =
      std::clamp(2 * std::min(north - centre.latitude, centre.latitude - south), 0.0, 180.0);
  region_ = {centre, span};
  setNeedsLayout();
  setNeedsDisplay();
}

// The delegate is asked for a renderer once, when the overlay is added; a null renderer is still
// stored so renderers_ stays parallel to overlays_. An overlay added twice appears twice.
void MapView::addOverlay(const std::shared_ptr<Overlay>& o) {
  if (!o) return;
  overlays_.push_back(o);
  std::shared_ptr<OverlayRenderer> r;
  if (auto d = delegate()) r = d->rendererForOverlay(*this, o);
  renderers_.push_back(r);
  setNeedsDisplay();
}

// Each listed overlay removes its first match from both parallel vectors at the same index.
void MapView::removeOverlays(const std::vector<std::shared_ptr<Overlay>>& list) {
  auto copy = list;
  for (auto& o : copy) {
    for (std::size_t i = 0; i < overlays_.size(); ++i) {
      if (overlays_[i] == o) {
        overlays_.erase(overlays_.begin() + static_cast<std::ptrdiff_t>(i));
        renderers_.erase(renderers_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  setNeedsDisplay();
}

std::shared_ptr<OverlayRenderer> MapView::rendererForOverlay(const Overlay* o) const {
  for (std::size_t i = 0; i < overlays_.size(); ++i)
    if (overlays_[i].get() == o) return renderers_[i];
  return nullptr;
}

double MapView::pointsPerMercatorUnit() const { return projection().scale; }

// Recomputed only when the region or the bounds size changes; otherwise the cached scale and
// centre are returned.
const MapView::Projection& MapView::projection() const {
  const double w = bounds().width(), h = bounds().height();
  if (projection_.region == region_ && projection_.width == w && projection_.height == h)
    return projection_;
  projection_ = {region_, w, h, scaleFor(w, h), MercatorFromCoordinate(region_.center)};
  return projection_;
}

// Spans below kMinSpan count as kMinSpan. Example: w = 360 and a 36° longitude span give spanX =
// 0.1 and sx = 3600. The smaller scale fits the whole span; with one side zero the other decides,
// with both zero the result is 0.
double MapView::scaleFor(double w, double h) const {
  double dlng = std::max(region_.span.longitudeDelta, kMinSpan);
  double dlat = std::max(region_.span.latitudeDelta, kMinSpan);
  const Coordinate& c = region_.center;
  double top = MercatorFromCoordinate({std::min(c.latitude + dlat / 2, 90.0), c.longitude}).y;
  double bottom = MercatorFromCoordinate({std::max(c.latitude - dlat / 2, -90.0), c.longitude}).y;
  double spanX = dlng / 360;
  // The centre sits mid-view and Mercator stretches northwards: fit the larger half twice.
  double mc = MercatorFromCoordinate(c).y;
  // The floor keeps sy finite when the latitude span collapses in Mercator.
  double spanY = std::max(2 * std::max(mc - top, bottom - mc), 1e-12);
  double sx = w > 0 ? w / spanX : 0;
  double sy = h > 0 ? h / spanY : 0;
  if (sx <= 0) return sy;
  if (sy <= 0) return sx;
  return std::min(sx, sy);
}

Point MapView::convertCoordinateToPoint(const Coordinate& c) const {
  const Projection& p = projection();
  double s = p.scale;
  Point m = MercatorFromCoordinate(c), mc = p.centre;
  double dx = m.x - mc.x;
  // The shorter way round the antimeridian.
  if (dx > 0.5) dx -= 1;
  // Example: centre x 0.95, point x 0.05 gives dx = −0.9, then 0.1, so the point is drawn just
  // east.
  if (dx < -0.5) dx += 1;
  return {bounds().width() / 2 + dx * s, bounds().height() / 2 + (m.y - mc.y) * s};
}

// The inverse of convertCoordinateToPoint: with no scale it returns the centre; y is clamped to
// the world and x wrapped into [0, 1).
Coordinate MapView::convertPointToCoordinate(const Point& p) const {
  double s = pointsPerMercatorUnit();
  if (s <= 0) return region_.center;
  Point mc = MercatorFromCoordinate(region_.center);
  double x = mc.x + (p.x - bounds().width() / 2) / s;
  double y = std::clamp(mc.y + (p.y - bounds().height() / 2) / s, 0.0, 1.0);
  x -= std::floor(x);
  return CoordinateFromMercator({x, y});
}

// Only the centre moves; the pin's size is kept.
void MapView::placeView(AnnotationView& v) const {
  if (auto a = v.annotation()) v.setCenter(convertCoordinateToPoint(a->coordinate()));
}

void MapView::boundsSizeDidChange(const Size& oldSize) {
  View::boundsSizeDidChange(oldSize);
  setNeedsLayout();
}

// Empty slots have their view moved out, so they are skipped.
void MapView::layoutSubviews() {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (auto view = entries_[i].view) placeView(*view);
}

void MapView::closeUpEntries() {
  // Once most places are empty; each live entry moves at most once for every entry removed.
  if (holes_ * 2 <= entries_.size()) return;
  std::size_t to = 0;
  for (std::size_t from = 0; from < entries_.size(); ++from) {
    if (!entries_[from].annotation) continue;
    if (to != from) {
      entries_[to] = std::move(entries_[from]);
      entryIndex_[entries_[to].annotation.get()] = to;
    }
    ++to;
  }
  entries_.resize(to);
  holes_ = 0;
}

// With a tile source: tiles, overlays, then attribution; without one: the graticule and overlays.
void MapView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (drawTiles(ctx)) {
    drawOverlaysAndPulses(ctx);
    drawAttribution(ctx);
    return;
  }
  drawGraticule(ctx);
  drawOverlaysAndPulses(ctx);
}

void MapView::drawGraticule(DrawingContext& ctx) {
  // Faint graticule: lines every power-of-ten step of degrees that gives a few lines a side. The
  // lines are counted from the view's points, so no region (the whole world, a zero span, a pole,
  // across the antimeridian) asks one frame for more than its size allows.
  const double w = bounds().width(), h = bounds().height();
  const double s = pointsPerMercatorUnit();
  if (!(w > 0) || !(h > 0) || !(s > 0) || !std::isfinite(s)) return;
  const Point mc = MercatorFromCoordinate(region_.center);
  // Longitudes across the view, unwrapped: past 180 the lines go on round the antimeridian.
  const double west = (mc.x - w / 2 / s) * 360 - 180;
  const double east = (mc.x + w / 2 / s) * 360 - 180;
  const double north = CoordinateFromMercator({0, std::clamp(mc.y - h / 2 / s, 0.0, 1.0)}).latitude;
  const double south = CoordinateFromMercator({0, std::clamp(mc.y + h / 2 / s, 0.0, 1.0)}).latitude;
  const double extent = east - west;
  if (!(extent > 0) || !std::isfinite(extent)) return;
  // The largest power of ten at most half the extent. Example: 36° across gives log10(18) ≈ 1.26,
  // so lines every 10°.
  const double step = std::pow(10.0, std::floor(std::log10(extent / 2)));
  if (!(step > 0) || !std::isfinite(step)) return;
  // At most one line every kMinGridSpacing points.
  constexpr double kMinGridSpacing = 4;
  // Example: a 400 by 300 view allows at most 101 lines per axis; past that an axis draws none.
  const double perAxis = std::floor(std::max(w, h) / kMinGridSpacing) + 1;
  ctx.save();
  ctx.setStrokeColor(Color(0.55, 0.55, 0.6, 0.18));
  ctx.setLineWidth(0.5);
  auto lines = [&](double from, double to, auto&& draw) {
    const double first = std::ceil(from / step), last = std::floor(to / step);
    if (!(last - first < perAxis)) return;  // also false for NaN
    const auto n = static_cast<long>(last - first);
    for (long i = 0; i <= n; ++i) draw((first + double(i)) * step);
  };
  lines(west, east, [&](double lng) {
    const double x = w / 2 + ((lng + 180) / 360 - mc.x) * s;
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h);
    ctx.strokePath();
  });
  // Latitude lines use the same step as longitude, placed through the Mercator projection.
  lines(south, north, [&](double lat) {
    const double y = h / 2 + (MercatorFromCoordinate({lat, 0}).y - mc.y) * s;
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(w, y);
    ctx.strokePath();
  });
  ctx.restore();
}

void MapView::drawOverlaysAndPulses(DrawingContext& ctx) {
  // Each renderer draws inside its own save and restore, so state it sets does not reach the next
  // one; they draw in the order the overlays were added.
  for (auto& r : renderers_) {
    if (!r) continue;
    ctx.save();
    r->draw(ctx, *this);
    ctx.restore();
  }
  // Bring the pins' pulses up to the clock before they are drawn (after this view).
  double now = Now();
  for (auto& e : entries_) {
    if (e.view && e.view->hasAnimations()) {
      double s = e.view->presentationScale(now);
      // The pulse shows through the view's transform, scaled about its centre.
      e.view->setTransform(AffineTransform::scale(s, s));
    }
  }
}

}  // namespace platform
