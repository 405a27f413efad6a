#pragma once
// Web pages laid out and drawn: HTML and CSS parsed by litehtml (no scripts), text measured and
// drawn with pango, boxes, borders and pictures with cairo. The layout engine is a module opened
// by the first page (html_page.h); without it pages are empty. Pages come from outside, so the
// text handed to the parser is bounded first (size, nesting depth, number of elements, table
// spans) and font sizes are clamped: a hostile page costs bounded time and memory.
//
// A document is used by one thread at a time: it may be parsed and laid out on a worker and then
// handed to the main thread, which draws it.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/geometry.h"

namespace platform {

class DrawingContext;
class HtmlPage;
class Image;

struct HtmlLimits {
  // Bytes of text given to the parser; the rest of a longer page is left out.
  std::size_t maxBytes = 512u << 10;
  // Elements open inside each other; the page is cut where it would nest deeper.
  int maxDepth = 100;
  // Start tags; the page is cut after this many.
  std::size_t maxElements = 20000;
  // Columns or rows one table cell may span.
  int maxSpan = 100;
  // Pictures fetched for one page.
  std::size_t maxImages = 64;
};

// The page's text cut to `limits` at a tag boundary, as valid UTF-8. `truncated` tells whether
// anything was left out.
std::string BoundHtml(std::string_view html, const HtmlLimits& limits, bool* truncated = nullptr);

// UTF-8 text of a page from its bytes: the charset of the Content-Type (`contentTypeCharset`, may
// be empty), else of a <meta> in its head, else UTF-8; malformed sequences become U+FFFD.
std::string HtmlTextFromBytes(std::string_view bytes, const std::string& contentTypeCharset);

// `reference` resolved against the absolute URL `base` (RFC 3986), "" when it cannot be.
std::string ResolveURL(const std::string& base, const std::string& reference);

class HtmlDocument {
 public:
  // A text run as drawn (recorded only when asked, for tests).
  struct DrawnText {
    std::string text;
    Rect rect;
    double fontSize = 0;
    bool bold = false;
    Color color;
    // The family of the font pango drew the first glyphs with.
    std::string fontFamily;
  };

  // Parses `html` (bounded first) as the page at `url`.
  static std::unique_ptr<HtmlDocument> parse(const std::string& html, const std::string& url,
                                             const HtmlLimits& limits = {});
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // Lays the page out for a viewport `width` x `height` points.
  void layout(double width, double height);
  bool needsLayout() const { return needsLayout_; }
  double layoutWidth() const { return width_; }
  // The laid-out page's size in points.
  Size contentSize() const;
  // Draws the part of the page inside `visible` (page coordinates) into `ctx`, whose origin is
  // the page's top-left corner.
  void draw(DrawingContext& ctx, const Rect& visible);

  // The page's <title>, white space collapsed ("" without one).
  const std::string& title() const { return title_; }
  // The page's language: "ja" for a Japanese page, else "en".
  const std::string& language() const { return language_; }
  const std::string& url() const { return url_; }
  // The absolute address of the link under `p` (page coordinates), if any.
  std::optional<std::string> linkAt(const Point& p) const;
  // The top of the element a fragment ("#top" without "#") names, if the page has one.
  std::optional<double> fragmentTop(const std::string& fragment) const;

  // Absolute http(s) addresses of the pictures the page shows, in the order it asked for them.
  const std::vector<std::string>& imageURLs() const { return imageOrder_; }
  // A picture arrived: the page needs a new layout.
  void setImage(const std::string& url, std::shared_ptr<Image> image);

  void setRecordsText(bool r) { recordsText_ = r; }
  bool recordsText() const { return recordsText_; }
  // The text runs drawn by the last draw (when recording).
  const std::vector<DrawnText>& drawnText() const { return drawn_; }

 private:
  class Host;
  friend class Host;
  HtmlDocument();
  void requestImage(const std::string& src, const std::string& baseurl);
  std::shared_ptr<Image> imageFor(const std::string& src, const std::string& baseurl) const;

  std::unique_ptr<Host> host_;
  std::unique_ptr<HtmlPage> page_;  // after host_, which it uses
  std::string url_;
  std::string base_;
  std::string title_;
  std::string language_ = "en";
  HtmlLimits limits_;
  std::map<std::string, std::shared_ptr<Image>> images_;
  std::vector<std::string> imageOrder_;
  double width_ = 0, height_ = 0;
  bool needsLayout_ = true;
  bool recordsText_ = false;
  std::vector<DrawnText> drawn_;
};

}  // namespace platform
