/*
 * Shows an HTML document laid out to the view's width inside a scroll view. Drawing goes through
 * 512-point tiles kept in a most-recently-used list, and the next tile in the scroll direction is
 * drawn ahead on a later loop turn. Pictures are requested per address and set on the document
 * when they arrive, and arrivals are merged into one relayout. Deferred work holds weak pointers
 * to the view and document and drops out when either has gone or been replaced. A tap recognizer
 * that leaves touches to the view reports links through tapAt.
 */
#include "Platform/ui/web_page_view.h"

#include <algorithm>
#include <cmath>

#include "Platform/base/dispatch.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/services/image_loader.h"

namespace platform {

WebPageView::WebPageView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::white());
  setAlwaysBounceVertical(true);
  setAccessibilityIdentifier("web.page");
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->setCancelsTouchesInView(false);
  // The weak flag lets a recognizer callback that comes after destruction do nothing.
  std::weak_ptr<bool> alive = alive_;
  tap->addTarget(this, "tap", [this, alive](GestureRecognizer& g) {
    if (alive.expired() || g.state() != GestureRecognizer::State::Ended) return;
    // Only a finished tap counts, not its begin or change states.
    tapAt(g.locationInView(this));
  });
  addGestureRecognizer(tap);
}

WebPageView::~WebPageView() {
  *alive_ = false;
  // Cancelling here keeps the loader from holding targets whose storage in imageTargets_ is about
  // to be freed.
  cancelImages();
}

void WebPageView::setDocument(std::shared_ptr<HtmlDocument> doc) {
  // Old loads and tiles go before the new document arrives; relayout comes before loadImages so
  // the pictures attach to a laid-out page.
  cancelImages();
  tiles_.clear();
  lastTop_ = 0;
  direction_ = 1;
  doc_ = std::move(doc);
  setContentOffset({0, 0});
  relayout();
  loadImages();
}

bool WebPageView::tapAt(const Point& p) {
  if (!doc_) return false;
  auto link = doc_->linkAt(p);
  // True only when a link is hit, even without an onLink_ handler.
  if (!link) return false;
  if (onLink_) onLink_(*link);
  return true;
}

namespace {
constexpr double kTileHeight = 512;
constexpr std::size_t kTilesKept = 4;
}  // namespace

void WebPageView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (!doc_) return;
  if (doc_->needsLayout() || doc_->layoutWidth() != std::floor(bounds().width())) relayout();
  AffineTransform t = ctx.transform();
  // The horizontal scale of the transform; for a 2x backing transform (a = 2, b = 0) it gives 2.
  double scale = std::hypot(t.a, t.b);
  // Recording what is drawn (tests) and turned or skewed pictures draw the page itself.
  if (doc_->recordsText() || scale <= 0 || t.b != 0 || t.c != 0) {
    doc_->draw(ctx, rect);
    return;
  }
  // For a rect from y 600 to 1100: first = floor(600 / 512) = 1 and last = floor(1099.999 / 512) =
  // 2; the 0.001 keeps a rect ending exactly at 1024 from asking for tile 2.
  int first = int(std::floor(std::max(0.0, rect.minY()) / kTileHeight));
  int last = int(std::floor(std::max(0.0, rect.maxY() - 0.001) / kTileHeight));
  for (int i = first; i <= last; ++i) {
    if (auto img = tile(i, scale))
      ctx.drawImage(*img, {0, i * kTileHeight, img->size().width, img->size().height});
  }
  // Direction changes only when the top edge moved; a redraw in place keeps the last direction.
  if (rect.minY() != lastTop_) direction_ = rect.minY() > lastTop_ ? 1 : -1;
  lastTop_ = rect.minY();
  drawAheadSoon(direction_ > 0 ? last + 1 : first - 1, scale);
}

void WebPageView::drawAheadSoon(int index, double scale) {
  // One pending draw-ahead at a time, and none above the page, past its end, or already cached at
  // this scale.
  if (aheadQueued_ || index < 0 || index * kTileHeight >= contentSize().height) return;
  for (const auto& t : tiles_)
    if (t.index == index && t.scale == scale) return;
  aheadQueued_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  std::weak_ptr<HtmlDocument> weakDoc = doc_;
  DispatchMainAsync([weak, weakDoc, index, scale] {
    auto v = std::static_pointer_cast<WebPageView>(weak.lock());
    if (!v) return;
    v->aheadQueued_ = false;
    // A page replaced or due a new layout since draws nothing ahead: its tiles are thrown away.
    auto doc = weakDoc.lock();
    // The view may have been resized since; the width check stops a tile drawn for a layout that
    // is out of date.
    if (!doc || v->doc_ != doc || doc->needsLayout() ||
        doc->layoutWidth() != std::floor(v->bounds().width()))
      return;
    v->tile(index, scale);
  });
}

std::shared_ptr<Image> WebPageView::tile(int index, double scale) {
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    if (tiles_[i].index == index && tiles_[i].scale == scale) {
      Tile found = tiles_[i];
      // A hit moves to the front, so eviction from the back drops the least recently used tile.
      tiles_.erase(tiles_.begin() + long(i));
      tiles_.insert(tiles_.begin(), found);
      return found.image;
    }
  }
  double width = std::ceil(bounds().width());
  Rect area{0, index * kTileHeight, width, kTileHeight};
  BitmapContext bc(area.size, scale);
  // Shifts the page up so the tile's top lands at the bitmap's origin.
  bc.context().translate(0, -area.y());
  doc_->draw(bc.context(), area);
  tiles_.insert(tiles_.begin(), Tile{index, scale, bc.takeImage()});
  // All the tiles a screen shows and one drawn ahead.
  std::size_t kept =
      std::max(kTilesKept, std::size_t(std::ceil(bounds().height() / kTileHeight)) + 2);
  // For a view 1100 high: ceil(2.15) + 2 = 5 tiles kept; each call inserts one tile, so one
  // eviction keeps the count at the bound.
  if (tiles_.size() > kept) tiles_.pop_back();
  return tiles_.front().image;
}

void WebPageView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (doc_ && doc_->layoutWidth() != std::floor(bounds().width())) relayout();
}

void WebPageView::relayout() {
  // A relayout already queued sees this cleared flag and skips itself.
  relayoutQueued_ = false;
  tiles_.clear();
  if (!doc_) {
    setContentSize({0, 0});
    setNeedsDisplay();
    return;
  }
  if (doc_->needsLayout() || doc_->layoutWidth() != std::floor(bounds().width()))
    doc_->layout(bounds().width(), bounds().height());
  Size s = doc_->contentSize();
  // Content width matches the view, so the page scrolls only vertically.
  setContentSize({bounds().width(), s.height});
  setNeedsDisplay();
}

void WebPageView::relayoutSoon() {
  // Pictures arriving together cost one layout.
  if (relayoutQueued_) return;
  relayoutQueued_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  DispatchMainAsync([weak] {
    if (auto v = std::static_pointer_cast<WebPageView>(weak.lock()))
      if (v->relayoutQueued_) v->relayout();
  });
}

void WebPageView::loadImages() {
  if (!doc_) return;
  auto loader = ImageLoader::shared();
  std::weak_ptr<View> weak = weak_from_this();
  std::weak_ptr<HtmlDocument> weakDoc = doc_;
  for (const auto& url : doc_->imageURLs()) {
    if (!IsLoadableImageURL(url)) continue;
    // operator[] creates the entry; a repeated address reuses one target.
    const void* target = &imageTargets_[url];
    loader->loadImage(url, target, [weak, weakDoc, url](std::shared_ptr<Image> image) {
      auto v = std::static_pointer_cast<WebPageView>(weak.lock());
      auto doc = weakDoc.lock();
      // The picture is dropped when the view is gone, the document was replaced, or the load gave
      // no image.
      if (!v || !doc || v->doc_ != doc || !image) return;
      doc->setImage(url, std::move(image));
      v->relayoutSoon();
    });
  }
}

void WebPageView::cancelImages() {
  // sharedIfAny avoids creating a loader only to cancel nothing.
  if (auto loader = ImageLoader::sharedIfAny())
    for (auto& [url, target] : imageTargets_) loader->cancelLoadingForTarget(&target);
  imageTargets_.clear();
}

}  // namespace platform
