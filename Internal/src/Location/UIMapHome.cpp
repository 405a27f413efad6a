/*
 * Drives the home screen's map view as its delegate. setArrayPostData clears the map, fits the
 * region once (to the posts, or to the load centre when there are none) and adds one
 * CustomAnnotation per post, tagged with its list index. viewForAnnotation then builds round,
 * semi-transparent face pins and reuses views by face URL. A selection, whether from a touch or
 * from setMainZentu, centres the pin, reports its index to the weakly held delegate and pulses it.
 * The notUserAction flag, raised only inside setMainZentu, tells the two kinds of selection apart.
 */
#include "Location/UIMapHome.h"

#include <algorithm>

#include "Location/CustomAnnotation.h"
#include "Location/WayPoint.h"
#include "Platform/base/log.h"
#include "Platform/graphics/image.h"
#include "Platform/services/analytics.h"
#include "Platform/services/image_loader.h"
#include "Services/Coord2D.h"
#include "Services/Languages.h"
#include "Services/PostData.h"
#include "Services/UserDataManager.h"

namespace {

constexpr const char* kNoImageIdentifier = "no_image";
constexpr const char* kNoFaceImage = "no_face_image.png";
const platform::Color kOverlayRed{0.874, 0, 0, 1};

// The pin's picture: the face, or the placeholder face of a pin without one. The picture sizes
// the view to itself; the pin stays a circle of its size on its place.
void SetPinFace(platform::AnnotationView& view, std::shared_ptr<platform::Image> face) {
  if (!face) face = platform::Image::named(kNoFaceImage);
  const platform::Point c = view.center();
  const double size = UIMapHome::kPinSize;
  view.setImage(std::move(face));
  // The centre is read before setImage resizes the view, and the frame is rebuilt around it:
  // centre (100, 60) gives frame (80, 40, 40, 40).
  view.setFrame({c.x - size / 2, c.y - size / 2, size, size});
}

// The author's face for a pin's view, loaded without holding up the map (the network may take
// many seconds): the pin shows the placeholder face until the picture arrives on the main loop,
// and keeps it when the face gives no picture (broken bytes, a refused address): a pin is never
// invisible. Faces come only from the web. Pins of one author share the loader's fetch and its
// cached picture (delivered at once).
void LoadFace(const std::shared_ptr<platform::AnnotationView>& view, const std::string& url) {
  view->setImage(platform::Image::named(kNoFaceImage));
  // A URL the platform cannot load keeps the placeholder and starts no fetch.
  if (!platform::IsLoadableImageURL(url)) return;
  // The load's own key with the loader, alive until the load is answered.
  auto target = std::make_shared<char>();
  // Held weakly so a pending fetch does not keep a view alive; a freed view ignores the answer.
  std::weak_ptr<platform::AnnotationView> weak = view;
  // Capturing `target` keeps the key's address alive, and distinct from other pending loads, until
  // this callback runs.
  platform::ImageLoader::shared()->loadImage(url, target.get(),
                                             [weak, target](std::shared_ptr<platform::Image> face) {
                                               if (auto v = weak.lock())
                                                 SetPinFace(*v, std::move(face));
                                             });
}

}  // namespace

std::shared_ptr<UIMapHome> UIMapHome::initWithParentView(
    const std::shared_ptr<platform::View>& parent, const platform::Rect& frame) {
  auto self = std::make_shared<UIMapHome>();
  auto m = std::make_shared<platform::MapView>(frame);
  m->setExclusiveTouch(false);
  m->setUserTrackingMode(platform::UserTrackingMode::None);
  m->setMapType(platform::MapType::Standard);
  m->setShowsBuildings(false);
  m->setShowsPointsOfInterest(false);
  m->setShowsUserLocation(false);
  m->setPitchEnabled(false);
  m->setMultipleTouchEnabled(false);
  m->setDelegate(self);
  self->map = m;
  if (parent) parent->addSubview(m);
  return self;
}

void UIMapHome::setRegionLogged(const platform::CoordinateRegion& region, bool animated) {
  // A region the map rejects throws InvalidRegionError, which is logged and swallowed so loading
  // goes on.
  try {
    map->setRegion(region, animated);
  } catch (const platform::InvalidRegionError&) {
    platform::Log("無効な距離");
  }
}

void UIMapHome::setArrayPostData(const std::optional<std::vector<std::shared_ptr<PostData>>>& posts,
                                 const std::shared_ptr<WayPoint>& wayPoint) {
  if (!map) return;
  // Every call starts from an empty map, even when `posts` is empty or absent.
  map->removeOverlays(map->overlays());
  map->removeAnnotations(map->annotations());

  // The flag is raised here, and only setFirstSpan(false) lets a later load refit; otherwise later
  // loads keep the user's view.
  if (!firstSpan_) {
    firstSpan_ = true;
    std::optional<float> minLat, maxLat, minLng, maxLng;
    if (posts && !posts->empty()) {
      for (const auto& post : *posts) {
        // Posts without a position neither widen the box nor stop the fit; if no post has one,
        // minLat stays empty and no region is set.
        if (!post || !post->coord) continue;
        float lat = static_cast<float>(post->coord->latitude());
        float lng = static_cast<float>(post->coord->longitude());
        minLat = minLat ? std::min(*minLat, lat) : lat;
        maxLat = maxLat ? std::max(*maxLat, lat) : lat;
        minLng = minLng ? std::min(*minLng, lng) : lng;
        maxLng = maxLng ? std::max(*maxLng, lng) : lng;
      }
    } else if (wayPoint && wayPoint->_coord && !wayPoint->_coord->empty() &&
               wayPoint->_coord->front()) {
      // No posts: a small box north and east of the point the section was loaded around.
      const auto& c = wayPoint->_coord->front();
      minLat = static_cast<float>(c->latitude());
      minLng = static_cast<float>(c->longitude());
      maxLat = *minLat + 0.001f;
      maxLng = *minLng + 0.001f;
    }
    // Posts at (35.0, 135.0) and (35.2, 135.4) give centre (35.1, 135.2) and span (0.2, 0.4); a
    // single post gives a zero span.
    if (minLat) {
      float dLat = *maxLat - *minLat;
      float dLng = *maxLng - *minLng;
      platform::CoordinateRegion region{{*minLat + dLat / 2, *minLng + dLng / 2}, {dLat, dLng}};
      setRegionLogged(region, false);
    }
  }

  if (!posts) return;
  for (std::size_t i = 0; i < posts->size(); ++i) {
    const auto& post = (*posts)[i];
    if (!post) continue;
    auto pin = std::make_shared<CustomAnnotation>();
    if (post->coord) pin->setCoordinate(post->coord->getCoord());
    pin->pin_flag = 1;
    pin->setTitle(post->comment);
    pin->setSubtitle(post->comment);
    pin->imageName = post->faceImageThumbURL.value_or("");
    // `i` counts skipped null posts too, so `row` matches the post's place in the given list.
    pin->row = static_cast<int>(i);
    map->addAnnotation(pin);
  }
}

std::shared_ptr<platform::AnnotationView> UIMapHome::viewForAnnotation(
    platform::MapView& m, const std::shared_ptr<platform::MapAnnotation>& annotation) {
  auto pin = std::dynamic_pointer_cast<CustomAnnotation>(annotation);
  if (!pin) return nullptr;
  std::shared_ptr<platform::AnnotationView> view;
  if (!pin->imageName.empty()) {
    // The reuse key is the face URL, so a dequeued view already shows that author's face; only new
    // views start LoadFace.
    view = m.dequeueReusableAnnotationView(pin->imageName);
    if (!view) {
      view = std::make_shared<platform::AnnotationView>(pin, pin->imageName);
      LoadFace(view, pin->imageName);
    }
  } else {
    view = m.dequeueReusableAnnotationView(kNoImageIdentifier);
    if (!view) {
      view = std::make_shared<platform::AnnotationView>(pin, kNoImageIdentifier);
      view->setImage(platform::Image::named(kNoFaceImage));
    }
  }
  // A reused view may have served another pin, so the annotation, size, tag and look are reset on
  // every call.
  view->setAnnotation(pin);
  platform::Rect f = view->frame();
  view->setFrame({f.x(), f.y(), kPinSize, kPinSize});
  // didSelectAnnotationView reads the post index back from this tag.
  view->setTag(pin->row);
  view->setClipsToBounds(true);
  // A corner radius of half the width, with clipping, turns the square face into a circle.
  view->layer().cornerRadius = view->frame().width() / 2;
  view->setAlpha(0.8);
  return view;
}

void UIMapHome::didSelectAnnotationView(platform::MapView& m, platform::AnnotationView& view) {
  if (!view.isSelected()) return;
  int row = view.tag();
  if (auto a = view.annotation()) {
    try {
      m.setCenterCoordinate(a->coordinate(), true);
    } catch (const platform::InvalidRegionError&) {
      platform::Log("無効な距離");
    }
  }
  if (auto delegate = delegate_.lock()) {
    // Selections made through setMainZentu report through onAnnotationPushedNotUser and send no
    // analytics event.
    if (notUserAction)
      delegate->onAnnotationPushedNotUser(row);
    else
      delegate->onAnnotationPushed(row);
  }
  view.setAlpha(1.0);
  if (!notUserAction) {
    if (auto tracker = platform::Analytics::Instance()->defaultTracker())
      tracker->sendEvent("HOME", "onTouchPin", UserDataManager::Instance()->getUserID(), row);
  }
  // Earlier animations are cleared first so repeated selections do not stack pulses.
  view.removeAllAnimations();
  view.addPulseAnimation(1.4, 0.25);
}

void UIMapHome::didDeselectAnnotationView(platform::MapView&, platform::AnnotationView& view) {
  view.removeAllAnimations();
  view.setTransform(platform::AffineTransform::identity());
  view.setAlpha(0.8);
}

std::shared_ptr<platform::OverlayRenderer> UIMapHome::rendererForOverlay(
    platform::MapView&, const std::shared_ptr<platform::Overlay>& overlay) {
  // Circles get a translucent red fill and outline, and lines an opaque red stroke five points
  // wide; any other overlay gets nullptr.
  if (auto circle = std::dynamic_pointer_cast<platform::CircleOverlay>(overlay)) {
    auto r = std::make_shared<platform::CircleRenderer>(circle);
    r->fillColor = kOverlayRed.withAlpha(0.3);
    r->strokeColor = kOverlayRed.withAlpha(0.3);
    r->lineWidth = 1;
    return r;
  }
  if (auto line = std::dynamic_pointer_cast<platform::PolylineOverlay>(overlay)) {
    auto r = std::make_shared<platform::PolylineRenderer>(line);
    r->strokeColor = kOverlayRed;
    r->lineWidth = 5;
    return r;
  }
  return nullptr;
}

void UIMapHome::deselectPin() {
  if (!map) return;
  for (const auto& a : map->selectedAnnotations()) map->deselectAnnotation(a, false);
}

void UIMapHome::setMainZentu(int row) {
  if (!map) return;
  // Raised around the deselection and selection, so any delegate calls made within them count as
  // program-driven.
  notUserAction = true;
  deselectPin();
  auto pins = map->annotations();
  for (const auto& a : pins) {
    auto pin = std::dynamic_pointer_cast<CustomAnnotation>(a);
    // Only the first pin with that index is selected; an index with no pin leaves nothing
    // selected.
    if (pin && pin->row == row) {
      map->selectAnnotation(pin, true);
      break;
    }
  }
  notUserAction = false;
}

void UIMapHome::setTutorialLocation() {
  if (!map) return;
  const double span = 0.001f;
  platform::CoordinateRegion region;
  if (Languages::IsJapanese())
    region.center = {34.704734, 135.510386};
  else
    region.center = {40.75876, -73.984754};
  region.span = {span, span};
  setRegionLogged(region, false);
}

MapRegion UIMapHome::getCoordCenter() const {
  if (!map) return {};
  const auto& r = map->region();
  return {r.center.latitude, r.center.longitude, r.span.latitudeDelta, r.span.longitudeDelta};
}
