#pragma once
// A map view in the phone's terms: a region (centre and span) on a Web Mercator plane, annotations
// shown through reusable annotation views, selection, overlays drawn by their renderers, and
// coordinate/point conversion. Under the overlays it draws raster tiles from its tile source (with
// scaled tiles of a lower zoom while the exact ones arrive, and the source's attribution at the
// bottom), or, without a source, a plain background with a faint graticule; the annotation views
// (its subviews) come last.
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/image.h"
#include "Platform/location/location.h"
#include "Platform/location/map_tiles.h"
#include "Platform/ui/view.h"

namespace platform {

class GestureRecognizer;
class PanGestureRecognizer;
class Timer;

struct CoordinateSpan {
  double latitudeDelta = 0;
  double longitudeDelta = 0;
  bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
  Coordinate center;
  CoordinateSpan span;
  bool operator==(const CoordinateRegion&) const = default;
};

inline CoordinateRegion CoordinateRegionMake(Coordinate center, CoordinateSpan span) {
  return {center, span};
}

// True for a finite centre with latitude in [-90, 90] and longitude in [-180, 180], and a finite
// span with latitude delta in [0, 180] and longitude delta in [0, 360].
bool IsValidRegion(const CoordinateRegion& region);

// Raised by MapView::setRegion for a region that IsValidRegion refuses.
class InvalidRegionError : public std::invalid_argument {
 public:
  explicit InvalidRegionError(const CoordinateRegion& region);
};

// Web Mercator: the world as the unit square, x east from longitude -180, y south from the
// top edge (latitudes clamp to about +-85.05).
Point MercatorFromCoordinate(const Coordinate& c);
Coordinate CoordinateFromMercator(const Point& p);

// ---- annotations

class MapAnnotation {
 public:
  virtual ~MapAnnotation() = default;
  virtual Coordinate coordinate() const = 0;
  virtual std::optional<std::string> title() const { return std::nullopt; }
  virtual std::optional<std::string> subtitle() const { return std::nullopt; }
};

// The annotation of the device's own position (only on a map showing it).
class UserLocationAnnotation : public MapAnnotation {
 public:
  Coordinate coordinate() const override { return coordinate_; }
  void setCoordinate(Coordinate c) { coordinate_ = c; }
  std::optional<std::string> title() const override { return "Current Location"; }

 private:
  Coordinate coordinate_;
};

class MapView;

// The view that shows one annotation, centred on its point. Its image is drawn scaled to the
// bounds; setting an image sizes the view to it (centre kept).
class AnnotationView : public View {
 public:
  AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

  std::shared_ptr<MapAnnotation> annotation() const { return annotation_; }
  void setAnnotation(std::shared_ptr<MapAnnotation> a) { annotation_ = std::move(a); }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  std::shared_ptr<Image> image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  bool isSelected() const { return selected_; }
  // The map calls this; use MapView::selectAnnotation to select.
  void setSelected(bool selected, bool animated);
  // Called when the map hands the view out again from its reuse pool.
  virtual void prepareForReuse() {}

  // ---- layer animation: a scale pulse from 1 to `toScale` over `duration` seconds, reversing
  // and repeating until removed. The view's own transform is not changed by it.
  void addPulseAnimation(double toScale, double duration);
  void removeAllAnimations();
  bool hasAnimations() const { return pulse_.has_value(); }
  // The scale shown at time `now` (1 without an animation).
  double presentationScale(double now) const;

  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  bool drawsOneOperation() const override { return true; }
  std::shared_ptr<const void> pictureSource() const override;
  void touchesEnded(const Touches& touches) override;

 private:
  struct Pulse {
    double toScale;
    double duration;
    double begin;
  };
  std::shared_ptr<MapAnnotation> annotation_;
  std::string reuseIdentifier_;
  std::shared_ptr<Image> image_;
  bool selected_ = false;
  std::optional<Pulse> pulse_;
};

// ---- overlays

class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual Coordinate coordinate() const = 0;
};

class CircleOverlay : public Overlay {
 public:
  CircleOverlay(Coordinate center, double radiusMetres) : center_(center), radius_(radiusMetres) {}
  Coordinate coordinate() const override { return center_; }
  double radius() const { return radius_; }

 private:
  Coordinate center_;
  double radius_;
};

class PolylineOverlay : public Overlay {
 public:
  explicit PolylineOverlay(std::vector<Coordinate> points) : points_(std::move(points)) {}
  Coordinate coordinate() const override { return points_.empty() ? Coordinate{} : points_[0]; }
  const std::vector<Coordinate>& points() const { return points_; }

 private:
  std::vector<Coordinate> points_;
};

// Draws an overlay in the map's view coordinates.
class OverlayRenderer {
 public:
  explicit OverlayRenderer(std::shared_ptr<Overlay> overlay) : overlay_(std::move(overlay)) {}
  virtual ~OverlayRenderer() = default;
  std::shared_ptr<Overlay> overlay() const { return overlay_; }
  std::optional<Color> fillColor;
  std::optional<Color> strokeColor;
  double lineWidth = 0;
  virtual void draw(DrawingContext& ctx, const MapView& map) const = 0;

 private:
  std::shared_ptr<Overlay> overlay_;
};

class CircleRenderer : public OverlayRenderer {
 public:
  explicit CircleRenderer(std::shared_ptr<CircleOverlay> circle);
  void draw(DrawingContext& ctx, const MapView& map) const override;
};

class PolylineRenderer : public OverlayRenderer {
 public:
  explicit PolylineRenderer(std::shared_ptr<PolylineOverlay> line);
  void draw(DrawingContext& ctx, const MapView& map) const override;
};

// ---- the map

class MapViewDelegate {
 public:
  virtual ~MapViewDelegate() = default;
  // The view for an annotation; null gives the map's default pin.
  virtual std::shared_ptr<AnnotationView> viewForAnnotation(
      MapView& map, const std::shared_ptr<MapAnnotation>& annotation) {
    return nullptr;
  }
  // Called synchronously from selectAnnotation / deselectAnnotation (and a tap on a pin).
  virtual void didSelectAnnotationView(MapView& map, AnnotationView& view) {}
  virtual void didDeselectAnnotationView(MapView& map, AnnotationView& view) {}
  // The renderer of an overlay; null draws nothing for it.
  virtual std::shared_ptr<OverlayRenderer> rendererForOverlay(
      MapView& map, const std::shared_ptr<Overlay>& overlay) {
    return nullptr;
  }
};

enum class MapType { Standard, Satellite, Hybrid };
enum class UserTrackingMode { None, Follow, FollowWithHeading };

class MapView : public View {
 public:
  explicit MapView(const Rect& frame);
  ~MapView() override;

  void setDelegate(std::weak_ptr<MapViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }

  // ---- region
  const CoordinateRegion& region() const { return region_; }
  // Throws InvalidRegionError (region unchanged) for an invalid region. The change is shown at
  // once either way; `animated` is kept for the caller to read.
  void setRegion(const CoordinateRegion& region, bool animated);
  Coordinate centerCoordinate() const { return region_.center; }
  void setCenterCoordinate(const Coordinate& c, bool animated);
  bool lastChangeAnimated() const { return lastChangeAnimated_; }

  // ---- tiles (a new map takes SharedTileSource(); null: no tiles)
  std::shared_ptr<TileSource> tileSource() const { return tileSource_; }
  void setTileSource(std::shared_ptr<TileSource> source);
  // Decoded tiles kept in memory, and tiles asked of the source and not yet answered.
  std::size_t cachedTileCount() const { return tileImages_.size(); }
  std::size_t pendingTileCount() const { return requestedTiles_.size(); }
  // The zoom of the tiles the map shows at its current region and size.
  int tileZoom() const;
  static constexpr std::size_t kMaxTileImages = 192;

  // ---- flags
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool v) { exclusiveTouch_ = v; }
  UserTrackingMode userTrackingMode() const { return trackingMode_; }
  void setUserTrackingMode(UserTrackingMode m) { trackingMode_ = m; }
  MapType mapType() const { return mapType_; }
  void setMapType(MapType t) { mapType_ = t; }
  bool showsBuildings() const { return showsBuildings_; }
  void setShowsBuildings(bool v) { showsBuildings_ = v; }
  bool showsPointsOfInterest() const { return showsPOI_; }
  void setShowsPointsOfInterest(bool v) { showsPOI_ = v; }
  bool showsUserLocation() const { return showsUserLocation_; }
  void setShowsUserLocation(bool v);
  bool isPitchEnabled() const { return pitchEnabled_; }
  void setPitchEnabled(bool v) { pitchEnabled_ = v; }
  // A one-finger drag pans the map (it glides on after a flick); a double tap zooms in twice
  // around the tapped point. Both on by default.
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool v);
  bool isZoomEnabled() const { return zoomEnabled_; }
  void setZoomEnabled(bool v);
  std::shared_ptr<UserLocationAnnotation> userLocation() const { return userLocation_; }

  // ---- annotations (in the order added)
  const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const;
  void addAnnotation(const std::shared_ptr<MapAnnotation>& a);
  void addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& list);
  void removeAnnotation(const std::shared_ptr<MapAnnotation>& a);
  void removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& list);
  // The view showing `a`, or null.
  std::shared_ptr<AnnotationView> viewForAnnotation(const MapAnnotation* a) const;
  // A view from the reuse pool of `identifier` (views of removed annotations), or null.
  std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);
  std::size_t reusePoolSize(const std::string& identifier) const;

  // ---- selection (one annotation at a time; the delegate hears it before the call returns)
  std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;
  void selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
  void deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);

  // ---- overlays
  const std::vector<std::shared_ptr<Overlay>>& overlays() const { return overlays_; }
  void addOverlay(const std::shared_ptr<Overlay>& o);
  void removeOverlays(const std::vector<std::shared_ptr<Overlay>>& list);
  std::shared_ptr<OverlayRenderer> rendererForOverlay(const Overlay* o) const;

  // ---- conversion, for the view's current size. The region's centre is the view's centre; the
  // scale shows the whole region (a span below 0.0005 degrees counts as 0.0005).
  Point convertCoordinateToPoint(const Coordinate& c) const;
  Coordinate convertPointToCoordinate(const Point& p) const;
  // Points per Web Mercator unit.
  double pointsPerMercatorUnit() const;

  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  void didMoveToSuperview() override;
  void touchesBegan(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  // A tap at `point` (map points) on an annotation view (the view calls this). A tap on the
  // selected view where other pins lie under the finger selects the next one down instead, and a
  // deselected view goes under the other pins, so that taps on a pile of pins go through all of
  // them in turn.
  void annotationViewTapped(AnnotationView& v, const Point& point);

 private:
  struct Entry {
    std::shared_ptr<MapAnnotation> annotation;
    std::shared_ptr<AnnotationView> view;
  };
  // The scale and the centre of the current region in Mercator units, worked out once for each
  // region and size of the view (every pin is placed with them).
  struct Projection {
    CoordinateRegion region;
    double width = -1;
    double height = -1;
    double scale = 0;
    Point centre;
  };
  const Projection& projection() const;
  double scaleFor(double width, double height) const;
  Entry* entryFor(const MapAnnotation* a);
  const Entry* entryFor(const MapAnnotation* a) const;
  // Drops the empty places of removed entries once they are the most.
  void closeUpEntries();
  void placeView(AnnotationView& v) const;
  void boundsSizeDidChange(const Size& oldSize) override;
  // Draws the tiles of the current region; false when there is no source.
  bool drawTiles(DrawingContext& ctx);
  void drawAttribution(DrawingContext& ctx);
  void drawGraticule(DrawingContext& ctx);
  void drawOverlaysAndPulses(DrawingContext& ctx);
  void tileArrived(const TileKey& key, std::optional<std::vector<std::uint8_t>> data);
  // The pan and double-tap recognizers, once the view is shared.
  void installGestures();
  void panned(PanGestureRecognizer& pan);
  void doubleTapped(GestureRecognizer& tap);
  void glide(Point velocity);
  void stopGliding();
  // Shows the centre `mercator` at `scale` points a Mercator unit: the region becomes what the
  // view shows (its longitude span the view's width; its latitude span what fits above and
  // below the centre), kept within the world from north to south.
  void showCentre(Point mercator, double scale);
  std::shared_ptr<Image> tileImage(const TileKey& key);

  std::weak_ptr<MapViewDelegate> delegate_;
  std::shared_ptr<TileSource> tileSource_;
  // Most recently used first.
  std::list<std::pair<TileKey, std::shared_ptr<Image>>> tileImages_;
  std::map<TileKey, std::list<std::pair<TileKey, std::shared_ptr<Image>>>::iterator> tileIndex_;
  std::set<TileKey> requestedTiles_;
  bool drawingTiles_ = false;
  CoordinateRegion region_{{0, 0}, {180, 360}};
  bool lastChangeAnimated_ = false;
  bool exclusiveTouch_ = false;
  UserTrackingMode trackingMode_ = UserTrackingMode::None;
  MapType mapType_ = MapType::Standard;
  bool showsBuildings_ = true;
  bool showsPOI_ = true;
  bool showsUserLocation_ = false;
  bool pitchEnabled_ = true;
  bool scrollEnabled_ = true;
  bool zoomEnabled_ = true;
  std::shared_ptr<GestureRecognizer> panRecognizer_;
  std::shared_ptr<GestureRecognizer> doubleTapRecognizer_;
  // The centre (Mercator units) and the scale when the pan began.
  Point panStart_;
  double panScale_ = 0;
  std::shared_ptr<Timer> glideTimer_;
  std::shared_ptr<UserLocationAnnotation> userLocation_;
  mutable Projection projection_;
  // In the order added. A removal empties its place (O(1)); the places are closed up when most
  // are empty, and the flat list of annotations is rebuilt when next read.
  std::vector<Entry> entries_;
  std::size_t holes_ = 0;
  std::unordered_map<const MapAnnotation*, std::size_t> entryIndex_;
  mutable std::vector<std::shared_ptr<MapAnnotation>> annotations_;
  mutable bool annotationsStale_ = false;
  std::unordered_map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reusePool_;
  std::shared_ptr<MapAnnotation> selected_;
  std::vector<std::shared_ptr<Overlay>> overlays_;
  std::vector<std::shared_ptr<OverlayRenderer>> renderers_;
};

}  // namespace platform
