#pragma once
// The layout engine behind HtmlDocument. It is built as a module of its own (libtavri_html.so,
// beside the program), so that its libraries are opened when the first page is shown, not when
// the program starts. Only standard, cairo and geometry types cross between the document and the
// module: a page asks its document for what the document owns (pictures, title, base address,
// text records) through HtmlPageHost.
#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/geometry.h"
#include "Platform/graphics/html_document.h"

namespace platform {

class HtmlPageHost {
 public:
  // The page's <title>, white space collapsed and cut to 512 bytes.
  virtual void setTitle(const std::string& title) = 0;
  // The href of the page's <base>.
  virtual void setBaseURL(const std::string& href) = 0;
  virtual const std::string& language() const = 0;
  // The page shows the picture at `src` (relative to `baseurl`, or the page when empty).
  virtual void requestImage(const std::string& src, const std::string& baseurl) = 0;
  // The picture at `src` once it has arrived, with its size in points (the document keeps it).
  virtual cairo_surface_t* imageSurface(const std::string& src, const std::string& baseurl,
                                        Size* size) = 0;
  // Draws the picture at `src` into `rect`; false when it has not arrived.
  virtual bool drawImage(cairo_t* cr, const std::string& src, const std::string& baseurl,
                         const Rect& rect) = 0;
  virtual bool recordsText() const = 0;
  virtual void recordText(HtmlDocument::DrawnText text) = 0;

 protected:
  ~HtmlPageHost() = default;
};

class HtmlPage {
 public:
  virtual ~HtmlPage() = default;
  // False when the text could not be parsed: the page is empty.
  virtual bool hasDocument() const = 0;
  virtual void layout(int width, int height) = 0;
  // The laid-out page's size in points.
  virtual Size contentSize() const = 0;
  // Draws the part of the page inside `visible` (page coordinates).
  virtual void draw(cairo_t* cr, const Rect& visible) = 0;
  // The hrefs of the links around the element under `p`, innermost first, looking at most
  // `maxHops` elements up.
  virtual std::vector<std::string> linksAt(const Point& p, int maxHops) const = 0;
  virtual std::optional<double> fragmentTop(const std::string& fragment) const = 0;
};

// The module's entry point: the page for `html` (already bounded), drawn for `host`.
using HtmlPageFactory = HtmlPage* (*)(const std::string& html, HtmlPageHost* host);

}  // namespace platform

extern "C" platform::HtmlPage* tavri_new_html_page(const std::string& html,
                                                   platform::HtmlPageHost* host);
