/*
 * Attaches tap recognizers, tagged with the viewer's address, to views. A tap that ends on one
 * asks the delegate for a parent screen and a picture, then puts a dark overlay holding the
 * picture, and an optional title, over the parent screen's view. A tap on the overlay calls
 * endFocusing, which removes it, clears the focused view and media address and tells the delegate.
 * The recognizer callbacks hold only weak references, so they keep neither the viewer nor the
 * views alive.
 */
#include "Platform/ui/readymade_media_zoom.h"

#include "Platform/ui/gesture_recognizer.h"

namespace platform {

void MediaZoomViewer::installOnView(const std::shared_ptr<View>& view) {
  if (!view) return;
  // One tap recognizer of this viewer per view.
  for (auto& g : view->gestureRecognizers())
    if (g->ownerTag() == this) return;
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->setOwnerTag(this);
  std::weak_ptr<MediaZoomViewer> weak = weak_from_this();
  std::weak_ptr<View> weakView = view;
  tap->addTarget(this, "focus", [weak, weakView](GestureRecognizer& g) {
    // Only a finished tap acts; other recognizer states are ignored.
    if (g.state() != GestureRecognizer::State::Ended) return;
    auto self = weak.lock();
    auto v = weakView.lock();
    if (self && v) self->startFocusingView(v);
  });
  view->addGestureRecognizer(tap);
  view->setUserInteractionEnabled(true);
}

void MediaZoomViewer::installOnViews(const std::vector<std::shared_ptr<View>>& views) {
  for (auto& v : views) installOnView(v);
}

void MediaZoomViewer::uninstallOnView(const std::shared_ptr<View>& view) {
  if (!view) return;
  // The list is copied, so removing recognizers does not disturb the loop over it.
  auto recognizers = view->gestureRecognizers();
  for (auto& g : recognizers)
    if (g->ownerTag() == this) view->removeGestureRecognizer(g.get());
}

bool MediaZoomViewer::startFocusingView(const std::shared_ptr<View>& view) {
  auto d = delegate_.lock();
  // Returns false without changing anything when there is no delegate or view, and likewise when
  // no parent or picture comes back.
  if (!d || !view) return false;
  auto parent = d->parentViewController(*this);
  auto image = d->imageForView(*this, *view);
  if (!parent || !image) return false;
  // An overlay that is already showing is closed first, so the delegate hears viewerDidDisappear
  // before the new one appears.
  if (overlay_) endFocusing();
  auto keep = shared_from_this();
  auto pv = parent->view();
  // Without a frame from the delegate, the overlay covers the parent view's bounds.
  Rect frame = d->finalFrameForView(*this, *view).value_or(pv->bounds());
  overlay_ = std::make_shared<View>(frame);
  overlay_->setBackgroundColor(Color(0, 0, 0, 0.9));
  overlay_->setAccessibilityIdentifier("media.viewer");
  auto picture = std::make_shared<ImageView>(Rect{0, 0, frame.width(), frame.height()});
  picture->setImage(image);
  picture->setContentMode(ContentMode::ScaleAspectFit);
  picture->setAccessibilityIdentifier("media.image");
  overlay_->addSubview(picture);
  if (auto title = d->titleForView(*this, *view)) {
    // The title sits 40 points above the overlay's bottom, 30 high, with 10-point side margins.
    auto label = std::make_shared<Label>(Rect{10, frame.height() - 40, frame.width() - 20, 30});
    label->setText(*title);
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    overlay_->addSubview(label);
  }
  mediaURL_ = d->mediaURLForView(*this, *view);
  focused_ = view;
  // The delegate hears viewerWillAppear after the picture, title and address are set and before
  // the overlay is added.
  d->viewerWillAppear(*this);
  pv->addSubview(overlay_);
  auto tap = std::make_shared<TapGestureRecognizer>();
  std::weak_ptr<MediaZoomViewer> weak = weak_from_this();
  tap->addTarget(this, "close", [weak](GestureRecognizer& g) {
    if (g.state() != GestureRecognizer::State::Ended) return;
    if (auto self = weak.lock()) self->endFocusing();
  });
  overlay_->addGestureRecognizer(tap);
  return true;
}

void MediaZoomViewer::endFocusing() {
  // Does nothing when no overlay is shown, so the delegate is not told twice.
  if (!overlay_) return;
  auto keep = shared_from_this();
  overlay_->removeFromSuperview();
  overlay_.reset();
  focused_.reset();
  mediaURL_.reset();
  if (auto d = delegate_.lock()) d->viewerDidDisappear(*this);
}

}  // namespace platform
