#pragma once
// A web page in a scroll view: the laid-out document drawn where the view shows it, scrolled by
// drag, flick and wheel, its pictures fetched through the image loader, and a tap on a link
// reported with the link's absolute address.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/graphics/html_document.h"
#include "Platform/ui/scroll_view.h"

namespace platform {

class WebPageView : public ScrollView {
 public:
  explicit WebPageView(const Rect& frame);
  ~WebPageView() override;

  // Shows `doc` from its top (null: nothing). A document not laid out for the view's size is
  // laid out here, on the main thread.
  void setDocument(std::shared_ptr<HtmlDocument> doc);
  const std::shared_ptr<HtmlDocument>& document() const { return doc_; }
  // Receives the absolute address of a tapped link.
  void setOnLink(std::function<void(const std::string&)> fn) { onLink_ = std::move(fn); }
  // Taps the point (view coordinates, the content offset included) as a finger would.
  bool tapAt(const Point& p);

  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  void layoutSubviews() override;

 private:
  void loadImages();
  void cancelImages();
  void relayoutSoon();
  void relayout();
  // The page is drawn in tiles of the full width that are kept while it scrolls: drawing a page
  // walks all its elements, so a frame that only moves the page reuses what was drawn.
  std::shared_ptr<Image> tile(int index, double scale);
  // Draws the tile after `index` in the direction the page last moved on a later turn of the
  // loop, so that scrolling on finds it drawn.
  void drawAheadSoon(int index, double scale);

  struct Tile {
    int index;
    double scale;
    std::shared_ptr<Image> image;
  };
  std::vector<Tile> tiles_;  // most recently used first
  double lastTop_ = 0;
  int direction_ = 1;  // 1: down the page, -1: up
  bool aheadQueued_ = false;

  std::shared_ptr<HtmlDocument> doc_;
  std::function<void(const std::string&)> onLink_;
  // One image-loader target per picture (the addresses of the map's values stay put).
  std::map<std::string, int> imageTargets_;
  bool relayoutQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
