#pragma once
// The map of the home screen: one pin per post of the current section showing the author's face,
// a region fitted to the posts, and the selection of pins by the user or by the home screen.
// Pins are named by the index of their post in the list the map was given.
#include <memory>
#include <optional>
#include <vector>

#include "Location/SectionObject.h"
#include "Location/UIMapHomeDelegate.h"
#include "Platform/location/map_view.h"

class PostData;
class WayPoint;

class UIMapHome : public platform::MapViewDelegate, public std::enable_shared_from_this<UIMapHome> {
 public:
  static constexpr int kPinSize = 40;

  // Makes the map view with `frame` and its settings, answers as its delegate and adds it to
  // `parent`.
  static std::shared_ptr<UIMapHome> initWithParentView(
      const std::shared_ptr<platform::View>& parent, const platform::Rect& frame);

  bool notUserAction = false;
  std::shared_ptr<platform::MapView> map;

  bool firstSpan() const { return firstSpan_; }
  void setFirstSpan(bool v) { firstSpan_ = v; }
  // Not owned: the screen that owns the map is its delegate.
  std::shared_ptr<UIMapHomeDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UIMapHomeDelegate> d) { delegate_ = std::move(d); }

  // Clears the map, fits the region unless firstSpan (then sets it) and places one pin per post.
  void setArrayPostData(const std::optional<std::vector<std::shared_ptr<PostData>>>& posts,
                        const std::shared_ptr<WayPoint>& wayPoint);
  // Selects the pin of `row` as the program's own selection (no analytics event).
  void setMainZentu(int row);
  // Deselects every pin, not animated.
  void deselectPin();
  // The fixed region of the tutorial for the user's language.
  void setTutorialLocation();
  // The map's current region (all zero without a map view).
  MapRegion getCoordCenter() const;

  // ---- map view delegate
  std::shared_ptr<platform::AnnotationView> viewForAnnotation(
      platform::MapView& m, const std::shared_ptr<platform::MapAnnotation>& annotation) override;
  void didSelectAnnotationView(platform::MapView& m, platform::AnnotationView& view) override;
  void didDeselectAnnotationView(platform::MapView& m, platform::AnnotationView& view) override;
  std::shared_ptr<platform::OverlayRenderer> rendererForOverlay(
      platform::MapView& m, const std::shared_ptr<platform::Overlay>& overlay) override;

 private:
  void setRegionLogged(const platform::CoordinateRegion& region, bool animated);

  bool firstSpan_ = false;
  std::weak_ptr<UIMapHomeDelegate> delegate_;
};
