// Web pages laid out and drawn for HtmlDocument: HTML and CSS parsed by litehtml (no scripts),
// text measured and drawn with pango, boxes, borders and pictures with cairo. Built as the module
// libtavri_html.so (see Platform/graphics/html_page.h).
#include "Platform/graphics/html_page.h"

#include <cairo.h>
#include <glib.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Lower-cases byte by byte with std::tolower; used for font-family lists and tag names.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The default look of HTML elements.
const char kMasterCss[] = R"(
html{display:block;position:relative}
head,meta,title,link,style,script,noscript,template,base{display:none}
body{display:block;margin:8px}
p{display:block;margin-top:1em;margin-bottom:1em}
b,strong{display:inline;font-weight:bold}
i,em,cite,var,dfn,address{font-style:italic}
center{text-align:center;display:block}
a:link,a[href]{text-decoration:underline;color:#0645ad;cursor:pointer}
h1,h2,h3,h4,h5,h6,div,section,article,main,header,footer,nav,aside,figure,figcaption,hgroup,details,summary,address,form,fieldset,legend{display:block}
h1{font-weight:bold;margin-top:0.67em;margin-bottom:0.67em;font-size:2em}
h2{font-weight:bold;margin-top:0.83em;margin-bottom:0.83em;font-size:1.5em}
h3{font-weight:bold;margin-top:1em;margin-bottom:1em;font-size:1.17em}
h4{font-weight:bold;margin-top:1.33em;margin-bottom:1.33em}
h5{font-weight:bold;margin-top:1.67em;margin-bottom:1.67em;font-size:0.83em}
h6{font-weight:bold;margin-top:2.33em;margin-bottom:2.33em;font-size:0.67em}
br{display:block}
span,a,abbr,code,small,big,sub,sup,u,s,label,q,mark,time{display:inline}
img{display:inline-block}
img[align="right"]{float:right}
img[align="left"]{float:left}
hr{display:block;margin-top:0.5em;margin-bottom:0.5em;border-style:solid;border-width:1px;border-color:#ccc;height:0}
table{display:table;border-collapse:separate;border-spacing:2px}
thead,tbody,tfoot{display:table-row-group;vertical-align:middle}
tr{display:table-row;vertical-align:inherit}
td,th{display:table-cell;vertical-align:inherit;padding:1px}
th{font-weight:bold;text-align:center}
caption{display:table-caption;text-align:center}
col{display:table-column}
colgroup{display:table-column-group}
td[nowrap],th[nowrap]{white-space:nowrap}
tt,code,kbd,samp{font-family:monospace}
pre,xmp,listing{display:block;font-family:monospace;white-space:pre;margin-top:1em;margin-bottom:1em}
ul,menu,dir{display:block;list-style-type:disc;margin-top:1em;margin-bottom:1em;padding-left:40px}
ol{display:block;list-style-type:decimal;margin-top:1em;margin-bottom:1em;padding-left:40px}
li{display:list-item}
ul ul,ol ul{list-style-type:circle}
ol ol ul,ol ul ul,ul ol ul,ul ul ul{list-style-type:square}
ol ul,ul ol,ul ul,ol ol{margin-top:0;margin-bottom:0}
dl{display:block;margin-top:1em;margin-bottom:1em}
dt{display:block}
dd{display:block;margin-left:40px}
blockquote{display:block;margin:1em 40px}
figure{margin:1em 40px}
small{font-size:smaller}
big{font-size:larger}
sub{vertical-align:sub;font-size:smaller}
sup{vertical-align:super;font-size:smaller}
u,ins{text-decoration:underline}
s,strike,del{text-decoration:line-through}
input,textarea,select,button{display:inline-block}
)";

// The context is allocated once and never freed, so it stays valid for every document parsed with
// it.
litehtml::context& MasterContext() {
  // Read once; litehtml only reads it afterwards.
  static litehtml::context* ctx = [] {
    auto* c = new litehtml::context;
    c->load_master_stylesheet(kMasterCss);
    return c;
  }();
  return *ctx;
}

// Sizes a page asks for are clamped to 1...200 pixels, so a zero or enormous CSS size still gives
// a usable pango description.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 200;

// Each 0-255 channel is scaled to 0-1: 255 gives 1.0, and 128 about 0.502.
Color ToColor(const litehtml::web_color& c) {
  return Color(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

bool SameColor(const litehtml::web_color& a, const litehtml::web_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void SetSource(cairo_t* cr, const litehtml::web_color& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// A box with rounded corners (each corner's horizontal radius, as the page's look uses only
// those). Kept in doubles: a page's sizes come from outside, and their sums overflow an int.
struct Box {
  double x, y, w, h;
};
struct Corners {
  double tl, tr, br, bl;
};

Box BoxOf(const litehtml::position& p) {
  return {double(p.x), double(p.y), double(p.width), double(p.height)};
}

Corners CornersOf(const litehtml::border_radiuses& r) {
  return {double(r.top_left_x), double(r.top_right_x), double(r.bottom_right_x),
          double(r.bottom_left_x)};
}

// Each radius is cut to half the box's width and height so that opposite arcs never overlap: a
// 10×6 box with radius 5 gets radius 3.
void RoundedRectPath(cairo_t* cr, const Box& b, const Corners& c) {
  double x = b.x, y = b.y, w = b.w, h = b.h;
  double tl = std::min({c.tl, w / 2, h / 2});
  double tr = std::min({c.tr, w / 2, h / 2});
  double br = std::min({c.br, w / 2, h / 2});
  double bl = std::min({c.bl, w / 2, h / 2});
  cairo_new_path(cr);
  // All radii at zero or below, which includes a box of zero width or height, give a plain
  // rectangle.
  if (tl <= 0 && tr <= 0 && br <= 0 && bl <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  // Arcs go clockwise from the top-right corner; cairo joins each arc to the previous one with a
  // straight line, and those lines form the straight edges.
  cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
  cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
  cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
  cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The ranges counted as CJK: radicals through unified ideographs (kana included), compatibility
// ideographs, full-width forms and the supplementary ideographic plane.
bool IsCJK(gunichar c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}
// Closing punctuation, the prolonged sound mark and small kana: never at a line's start.
bool NoBreakBefore(gunichar c) {
  static const std::u32string chars =
      U"、。，．・：；？！ー」』）］｝〕〉》〙〗ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
      U"々〻゛゜ヽヾゝゞ,.:;?!)]}";
  return chars.find(char32_t(c)) != std::u32string::npos;
}
// Opening brackets: never at a line's end.
bool NoBreakAfter(gunichar c) {
  static const std::u32string chars = U"「『（［｛〔〈《〘〖([{";
  return chars.find(char32_t(c)) != std::u32string::npos;
}

// What create_font gives litehtml as a font handle: the pango description, the decoration bits,
// metrics, the clamped size, whether it is bold, and an id that keys the width cache.
struct HtmlFont {
  PangoFontDescription* desc = nullptr;
  unsigned decoration = 0;
  litehtml::font_metrics metrics;
  double size = 0;
  bool bold = false;
  int id = 0;
};

// The fonts of every document: one font map, so fonts are loaded once per process. Pango is not
// thread-safe, so all its calls on documents go under one lock (a page parsed on a worker while
// another is drawn on the main thread).
PangoFontMap* SharedFontMap() {
  // Created on first use and never released; every Container makes its pango context from it.
  static PangoFontMap* map = pango_cairo_font_map_new();
  return map;
}
std::mutex& PangoLock() {
  static std::mutex m;
  return m;
}

// litehtml's drawing and measuring on cairo and pango.
class Container final : public litehtml::document_container {
 public:
  // Each container keeps one PangoLayout for both measuring and drawing; the context it was made
  // from is released as soon as the layout holds it.
  explicit Container(HtmlPageHost& host) : host_(host) {
    std::lock_guard<std::mutex> lock(PangoLock());
    PangoContext* pc = pango_font_map_create_context(SharedFontMap());
    // Grey antialiasing without hinting, as the toolkit's text: the same measure at every scale.
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pc, opts);
    cairo_font_options_destroy(opts);
    pango_context_set_round_glyph_positions(pc, FALSE);
    layout_ = pango_layout_new(pc);
    g_object_unref(pc);
  }
  ~Container() {
    // The document is released first, while the fonts and layout its elements refer to still
    // exist; the Pango lock is taken only afterwards.
    document.reset();
    std::lock_guard<std::mutex> lock(PangoLock());
    for (auto& f : fonts_) pango_font_description_free(f->desc);
    g_object_unref(layout_);
  }

  litehtml::document::ptr document;
  // The viewport; the phone's screen until the page is laid out.
  litehtml::position clientRect{0, 0, 320, 568};

  // litehtml walks every element of the page on each draw, however little of it is shown. The
  // elements in document order, each with the band of the page it and everything inside it
  // cover, let a draw hide the subtrees far from what it shows for that one draw.
  struct Band {
    litehtml::element::ptr el;
    long long top, bottom;
    std::size_t end;  // one past the last element inside it
    // Set by addBand: true only when no positioned element is at or below this element.
    bool hideable;
  };
  std::vector<Band> bands;
  // Set by layout; the next draw rebuilds the bands before it uses them.
  bool bandsStale = true;

  void buildBands() {
    bands.clear();
    bandsStale = false;
    // The root is placed at origin 0 and starts at depth 0.
    if (document && document->root()) addBand(document->root(), 0, 0, 0);
  }

  // Hides, for one draw, the subtrees that lie wholly outside the rows [top, bottom) and that
  // litehtml would otherwise walk; `hidden` receives them, to be shown again after the draw.
  void hideOutside(long long top, long long bottom, std::vector<litehtml::element*>& hidden) {
    // Jumping to b.end passes over the whole hidden subtree, whose descendants need no flag of
    // their own: a draw of rows [1000, 1500) hides a band covering [0, 600) and everything inside
    // it in one step.
    for (std::size_t i = 0; i < bands.size();) {
      Band& b = bands[i];
      // Elements litehtml already skips are left alone, so the restore loop after a draw shows
      // only what was hidden here.
      if (b.hideable && (b.bottom <= top || b.top >= bottom) && !b.el->skip()) {
        b.el->skip(true);
        hidden.push_back(b.el.get());
        i = b.end;
      } else {
        ++i;
      }
    }
  }

 private:
  // What an element draws may reach a little past its margin box (a list marker, a glyph).
  static constexpr long long kBandSlack = 64;
  // Nesting is bounded by the page's limits; anything deeper is never hidden.
  static constexpr int kBandDepth = 1000;

  // Adds `el` and what is inside it, `el` placed relative to an origin between rows `lo` and
  // `hi` (a table's cells are drawn relative to the table, not to their row, so inside a table
  // both are allowed for). Returns whether a positioned element is among them: positioned
  // elements are drawn from their stacking context wherever they sit, so what holds one is
  // never hidden.
  bool addBand(const litehtml::element::ptr& el, long long lo, long long hi, int depth) {
    // Index of this element's band; its descendants follow at at+1 onwards, which makes b.end a
    // bound on the subtree.
    std::size_t at = bands.size();
    const litehtml::position& pos = el->get_position();
    // litehtml's own top() and bottom() add in int, which a page's sizes can overflow.
    litehtml::margins m = el->get_margins(), pad = el->get_paddings(), bor = el->get_borders();
    long long y = pos.y, height = pos.height;
    // Top of the margin box: with y 100, margin 10, padding 5 and border 1 it is 84. min keeps y
    // when negative margins would push the top below it.
    long long top = std::min(y, y - m.top - pad.top - bor.top);
    long long bottom = std::max(y + height, y + height + m.bottom + pad.bottom + bor.bottom);
    // end and hideable are placeholders here and are set once the children are in.
    bands.push_back({el, lo + top - kBandSlack, hi + bottom + kBandSlack, at + 1, false});
    bool positioned = el->get_element_position() != litehtml::element_position_static;
    // Past the depth limit the band covers every row, its children are not added, and it reports a
    // positioned element, so neither it nor any ancestor is ever hidden.
    if (depth >= kBandDepth) {
      bands[at].top = std::numeric_limits<long long>::min();
      bands[at].bottom = std::numeric_limits<long long>::max();
      return true;
    }
    auto display = el->get_display();
    bool inTable = display == litehtml::display_table_row ||
                   display == litehtml::display_table_row_group ||
                   display == litehtml::display_table_header_group ||
                   display == litehtml::display_table_footer_group;
    // Children sit relative to this element's y. Inside table rows and row groups the range is
    // widened to include the parent's unshifted origin as well, since cells are drawn relative to
    // the table.
    long long childLo = lo + pos.y, childHi = hi + pos.y;
    if (inTable) childLo = std::min(childLo, lo), childHi = std::max(childHi, hi);
    // A band grows to hold each child's band, because a child may reach outside its parent's box.
    long long extentTop = bands[at].top, extentBottom = bands[at].bottom;
    for (std::size_t i = 0, n = el->get_children_count(); i < n; ++i) {
      auto child = el->get_child(int(i));
      if (!child) continue;
      std::size_t c = bands.size();
      // addBand comes first in the `||` so every child is still added after one has reported a
      // positioned element.
      positioned = addBand(child, childLo, childHi, depth + 1) || positioned;
      extentTop = std::min(extentTop, bands[c].top);
      extentBottom = std::max(extentBottom, bands[c].bottom);
    }
    // Fetched again by index, because the push_back calls made for the children may have moved the
    // vector's storage.
    Band& b = bands[at];
    b.top = extentTop;
    b.bottom = extentBottom;
    b.end = bands.size();
    b.hideable = !positioned;
    return positioned;
  }

 public:
  // The CSS family list is mapped to one of three DejaVu faces by substring: "Georgia, serif"
  // gives DejaVu Serif, and "Helvetica, sans-serif" gives DejaVu Sans because the sans-serif test
  // vetoes the serif match.
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    std::lock_guard<std::mutex> lock(PangoLock());
    auto f = std::make_unique<HtmlFont>();
    std::string faces = Lower(faceName ? faceName : "");
    std::string family = "DejaVu Sans";
    if (faces.find("mono") != std::string::npos || faces.find("courier") != std::string::npos)
      family = "DejaVu Sans Mono";
    else if ((faces.find("serif") != std::string::npos &&
              faces.find("sans-serif") == std::string::npos) ||
             faces.find("times") != std::string::npos || faces.find("mincho") != std::string::npos)
      family = "DejaVu Serif";
    // The Japanese face draws what the Latin face lacks (kana, kanji, full-width forms).
    family += ",IPAGothic";
    f->size = std::clamp(size, kMinFontSize, kMaxFontSize);
    // A weight of 600 or more counts as bold for the recorded text; pango gets the weight itself,
    // clamped to 100...1000.
    f->bold = weight >= 600;
    f->desc = pango_font_description_new();
    pango_font_description_set_family(f->desc, family.c_str());
    pango_font_description_set_absolute_size(f->desc, f->size * PANGO_SCALE);
    pango_font_description_set_weight(f->desc,
                                      static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(
        f->desc, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    f->decoration = decoration;
    PangoFontMetrics* m =
        pango_context_get_metrics(pango_layout_get_context(layout_), f->desc, nullptr);
    // Ascent and descent are rounded up to whole pixels, the height is their sum, and the x-height
    // is taken as half the size, at least 1.
    f->metrics.ascent =
        static_cast<int>(std::ceil(pango_font_metrics_get_ascent(m) / double(PANGO_SCALE)));
    f->metrics.descent =
        static_cast<int>(std::ceil(pango_font_metrics_get_descent(m) / double(PANGO_SCALE)));
    pango_font_metrics_unref(m);
    f->metrics.height = f->metrics.ascent + f->metrics.descent;
    f->metrics.x_height = std::max(1, static_cast<int>(f->size / 2));
    f->metrics.draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    // The id is the font's index in fonts_, unique within this container, and keys the width
    // cache.
    f->id = static_cast<int>(fonts_.size());
    if (fm) *fm = f->metrics;
    fonts_.push_back(std::move(f));
    // The handle is the HtmlFont's address; fonts_ owns the font until the container is destroyed,
    // since delete_font frees nothing.
    return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
  }
  void delete_font(litehtml::uint_ptr) override {}  // fonts live as long as the document

  // Widths are cached by font id and text joined with 0x1F, so id 1 with "2x" and id 12 with "x"
  // give different keys; only a cache miss takes the Pango lock.
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override {
    auto* f = reinterpret_cast<HtmlFont*>(hFont);
    if (!f || !text || !*text) return 0;
    std::string key = std::to_string(f->id);
    key.push_back('\x1f');
    key += text;
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    std::lock_guard<std::mutex> lock(PangoLock());
    pango_layout_set_font_description(layout_, f->desc);
    pango_layout_set_text(layout_, text, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    int w = static_cast<int>(std::ceil(logical.width / double(PANGO_SCALE)));
    // Once the cache passes 200000 entries it is emptied all at once, which bounds its memory on
    // long pages.
    if (widths_.size() > 200000) widths_.clear();
    widths_.emplace(std::move(key), w);
    return w;
  }

  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    auto* f = reinterpret_cast<HtmlFont*>(hFont);
    if (!cr || !f || !text) return;
    std::lock_guard<std::mutex> lock(PangoLock());
    pango_layout_set_font_description(layout_, f->desc);
    pango_layout_set_text(layout_, text, -1);
    // The baseline sits the font's descent above the bottom of the box litehtml gives, and the
    // layout's top is moved so its first baseline lands there: a box at y 100 with height 20 and
    // descent 4 has its baseline at 116.
    double baseline = double(pos.y) + pos.height - f->metrics.descent;
    double top = baseline - pango_layout_get_baseline(layout_) / double(PANGO_SCALE);
    cairo_save(cr);
    // Text, list markers, backgrounds and borders are all drawn inside every clip on the stack.
    applyClip(cr);
    SetSource(cr, color);
    cairo_move_to(cr, pos.x, top);
    pango_cairo_show_layout(cr, layout_);
    if (f->decoration) {
      // Line thickness grows with the font size: 1 pixel up to size 16, and 2 at size 32.
      double lw = std::max(1.0, f->size / 16.0);
      cairo_set_line_width(cr, lw);
      auto line = [&](double y) {
        cairo_move_to(cr, pos.x, y);
        cairo_line_to(cr, double(pos.x) + pos.width, y);
        cairo_stroke(cr);
      };
      // The underline runs 1.5 line widths below the baseline, the line-through half the x-height
      // above it, and the overline along the top of the box.
      if (f->decoration & litehtml::font_decoration_underline) line(baseline + lw * 1.5);
      if (f->decoration & litehtml::font_decoration_linethrough)
        line(baseline - f->metrics.x_height / 2.0);
      if (f->decoration & litehtml::font_decoration_overline) line(pos.y + lw / 2);
    }
    cairo_restore(cr);
    // Only when the host asks for it, each drawn run is reported with its box, size, weight and
    // colour, and with the family pango actually used for the first run, which may be the fallback
    // face.
    if (host_.recordsText()) {
      HtmlDocument::DrawnText d;
      d.text = text;
      d.rect = Rect(pos.x, pos.y, pos.width, pos.height);
      d.fontSize = f->size;
      d.bold = f->bold;
      d.color = ToColor(color);
      if (PangoLayoutLine* l = pango_layout_get_line_readonly(layout_, 0); l && l->runs) {
        auto* run = static_cast<PangoGlyphItem*>(l->runs->data);
        if (run && run->item && run->item->analysis.font) {
          PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
          d.fontFamily = pango_font_description_get_family(used);
          pango_font_description_free(used);
        }
      }
      host_.recordText(std::move(d));
    }
  }

  // 96 pixels an inch against 72 points, kept within int for a page's absurd sizes.
  int pt_to_px(int pt) const override {
    const long long px = static_cast<long long>(pt) * 96 / 72;
    return static_cast<int>(std::clamp<long long>(px, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
  }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    applyClip(cr);
    // An image marker falls back to the drawn shape when the host does not draw that image.
    if (!marker.image.empty()) {
      if (host_.drawImage(cr, marker.image, marker.baseurl ? marker.baseurl : "",
                          Rect(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height))) {
        cairo_restore(cr);
        return;
      }
    }
    SetSource(cr, marker.color);
    const auto& p = marker.pos;
    double cx = p.x + p.width / 2.0, cy = p.y + p.height / 2.0;
    // The radius is half the smaller side, at least 1. A circle is stroked 0.5 inside so its
    // 1-pixel line stays in the box, a square fills the box, and every other type is a filled
    // disc.
    double r = std::max(1.0, std::min(p.width, p.height) / 2.0);
    switch (marker.marker_type) {
      case litehtml::list_style_type_circle:
        cairo_set_line_width(cr, 1);
        cairo_arc(cr, cx, cy, r - 0.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        break;
      case litehtml::list_style_type_square:
        cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        cairo_fill(cr);
        break;
      default:
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    }
    cairo_restore(cr);
  }

  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
    if (!src) return;
    host_.requestImage(src, baseurl ? baseurl : "");
  }
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                      litehtml::size& sz) override {
    // Zero when there is no source or the host has no surface for the image.
    sz.width = sz.height = 0;
    if (!src) return;
    Size size;
    if (host_.imageSurface(src, baseurl ? baseurl : "", &size)) {
      sz.width = static_cast<int>(std::round(size.width));
      sz.height = static_cast<int>(std::round(size.height));
    }
  }

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    applyClip(cr);
    // The fill is limited first to the rounded border box and then to litehtml's clip box, and the
    // colour paints whatever both leave.
    RoundedRectPath(cr, BoxOf(bg.border_box), CornersOf(bg.border_radius));
    cairo_clip(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    if (bg.color.alpha > 0) {
      SetSource(cr, bg.color);
      cairo_paint(cr);
    }
    if (!bg.image.empty() && bg.image_size.width > 0 && bg.image_size.height > 0) {
      if (cairo_surface_t* s = host_.imageSurface(bg.image, bg.baseurl, nullptr)) {
        // The matrix maps image pixels to the requested size at the background position, and cairo
        // wants its inverse: a 100×50 image shown at 200×100 gets scale 2 before the inversion.
        double sx = bg.image_size.width / double(cairo_image_surface_get_width(s));
        double sy = bg.image_size.height / double(cairo_image_surface_get_height(s));
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, bg.position_x, bg.position_y);
        cairo_matrix_scale(&m, sx, sy);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        litehtml::position area = bg.clip_box;
        // The filled area decides the tiling: no-repeat fills one image-sized rectangle, repeat-x
        // a row across the clip box, repeat-y a column, and every other value the whole clip box.
        switch (bg.repeat) {
          case litehtml::background_repeat_no_repeat:
            area = {bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height};
            break;
          case litehtml::background_repeat_repeat_x:
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
            area = {bg.clip_box.x, bg.position_y, bg.clip_box.width, bg.image_size.height};
            break;
          case litehtml::background_repeat_repeat_y:
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
            area = {bg.position_x, bg.clip_box.y, bg.image_size.width, bg.clip_box.height};
            break;
          default:
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
            break;
        }
        cairo_set_source(cr, pat);
        cairo_rectangle(cr, area.x, area.y, area.width, area.height);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
      }
    }
    cairo_restore(cr);
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                    bool) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    auto shown = [](const litehtml::border& s) {
      return s.width > 0 && s.style != litehtml::border_style_none &&
             s.style != litehtml::border_style_hidden && s.color.alpha > 0;
    };
    cairo_save(cr);
    applyClip(cr);
    const auto& r = b.radius;
    bool rounded = r.top_left_x || r.top_right_x || r.bottom_left_x || r.bottom_right_x;
    bool same = b.top.width == b.left.width && b.top.width == b.right.width &&
                b.top.width == b.bottom.width && SameColor(b.top.color, b.left.color) &&
                SameColor(b.top.color, b.right.color) && SameColor(b.top.color, b.bottom.color);
    // With rounded corners and the same width and colour on all four sides, the border is a single
    // even-odd fill between the outer rounded box and an inner box inset by the widths.
    if (rounded && same && shown(b.top)) {
      // One rounded ring: the outer shape less the inner one.
      Box outerBox = BoxOf(p);
      Corners rc = CornersOf(r);
      RoundedRectPath(cr, outerBox, rc);
      double left = b.left.width, right = b.right.width, top = b.top.width, bottom = b.bottom.width;
      Box inner{outerBox.x + left, outerBox.y + top, outerBox.w - left - right,
                outerBox.h - top - bottom};
      // Inner radii shrink by the width of the adjacent side: radius 10 with a 4-pixel left border
      // leaves 6, and never less than 0.
      Corners ir{std::max(0.0, rc.tl - left), std::max(0.0, rc.tr - right),
                 std::max(0.0, rc.br - right), std::max(0.0, rc.bl - left)};
      // The outer path is copied before RoundedRectPath starts a new path for the inner shape, and
      // is then appended so both are filled together.
      cairo_path_t* outer = cairo_copy_path(cr);
      RoundedRectPath(cr, inner, ir);
      cairo_append_path(cr, outer);
      cairo_path_destroy(outer);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      SetSource(cr, b.top.color);
      cairo_fill(cr);
    } else {
      // Otherwise each shown side is a plain rectangle along its edge, corners are covered by both
      // neighbouring sides, and any rounding is dropped.
      auto fill = [&](const litehtml::border& s, double x, double y, double w, double h) {
        if (!shown(s)) return;
        SetSource(cr, s.color);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
      };
      Box o = BoxOf(p);
      fill(b.top, o.x, o.y, o.w, b.top.width);
      fill(b.bottom, o.x, o.y + o.h - b.bottom.width, o.w, b.bottom.width);
      fill(b.left, o.x, o.y, b.left.width, o.h);
      fill(b.right, o.x + o.w - b.right.width, o.y, b.right.width, o.h);
    }
    cairo_restore(cr);
  }

  // Runs of whitespace collapse to one space and leading and trailing ones are dropped, so " a \n
  // b " becomes "a b"; the title is then cut to 512 bytes.
  void set_caption(const litehtml::tchar_t* caption) override {
    std::string t;
    bool space = false;
    for (const char* c = caption ? caption : ""; *c; ++c) {
      if (std::isspace(static_cast<unsigned char>(*c))) {
        space = !t.empty();
      } else {
        if (space) t.push_back(' ');
        space = false;
        t.push_back(*c);
      }
    }
    host_.setTitle(t.substr(0, 512));
  }
  void set_base_url(const litehtml::tchar_t* base_url) override {
    if (base_url) host_.setBaseURL(base_url);
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  // Upper and lower case go through GLib's UTF-8 functions; capitalize changes only the first
  // character of the text, to title case.
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    gchar* out = nullptr;
    if (tt == litehtml::text_transform_uppercase)
      out = g_utf8_strup(text.c_str(), -1);
    else if (tt == litehtml::text_transform_lowercase)
      out = g_utf8_strdown(text.c_str(), -1);
    else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
      gunichar c = g_utf8_get_char(text.c_str());
      const char* rest = g_utf8_next_char(text.c_str());
      char buf[8] = {};
      g_unichar_to_utf8(g_unichar_totitle(c), buf);
      text = std::string(buf) + rest;
    }
    if (out) {
      text = out;
      g_free(out);
    }
  }
  // Style sheets from other addresses are not fetched: a page's own <style> and style attributes
  // make its look.
  void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override {
    // Emptying the text means an @import adds no rules.
    text.clear();
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                bool valid_y) override {
    litehtml::position p = pos;
    // An axis litehtml marks invalid is opened to a 2000000-pixel span centred on 0, so the clip
    // limits only the other axis.
    if (!valid_x) {
      p.x = -1000000;
      p.width = 2000000;
    }
    if (!valid_y) {
      p.y = -1000000;
      p.height = 2000000;
    }
    // Clips stack: every drawing call intersects all of them through applyClip, and del_clip
    // removes the latest one.
    clips_.push_back(p);
  }
  void del_clip() override {
    if (!clips_.empty()) clips_.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override { client = clientRect; }
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t*, const litehtml::string_map&,
      const std::shared_ptr<litehtml::document>&) override {
    // Returning null leaves litehtml to create its own element for every tag.
    return nullptr;
  }
  // Media queries see the viewport as both window and device size; colour depth and resolution are
  // fixed.
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = clientRect.width;
    media.height = clientRect.height;
    media.device_width = clientRect.width;
    media.device_height = clientRect.height;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  // Words for line breaking: Latin text breaks at spaces; Japanese may break between any two
  // characters, except before closing punctuation and small kana and after opening brackets.
  void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                  const std::function<void(const litehtml::tchar_t*)>& on_space) override {
    std::string word;
    auto flush = [&] {
      if (!word.empty()) on_word(word.c_str());
      word.clear();
    };
    // lastCJK: the previous character was CJK. holdNext: the previous character was an opening
    // bracket, so no break may follow it.
    bool lastCJK = false, holdNext = false;
    for (const char* p = text; p && *p;) {
      const char* next = g_utf8_next_char(p);
      gunichar c = g_utf8_get_char_validated(p, -1);
      // Invalid UTF-8 is tested as the replacement character, while its own bytes are still passed
      // on unchanged.
      if (c == gunichar(-1) || c == gunichar(-2)) c = 0xFFFD;
      std::string ch(p, next);
      p = next;
      // Whitespace ends the current word and is passed on as its own space, and the next character
      // starts with no carried-over state.
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        flush();
        on_space(ch.c_str());
        lastCJK = holdNext = false;
        continue;
      }
      bool cjk = IsCJK(c);
      // A break goes before a character when it or the previous one is CJK, unless a bracket holds
      // it or the character may not start a line: "日本。" gives "日" and "本。", while "abc" stays one
      // word.
      bool breakBefore = (cjk || lastCJK) && !holdNext && !NoBreakBefore(c);
      if (breakBefore) flush();
      word += ch;
      lastCJK = cjk;
      holdNext = NoBreakAfter(c);
    }
    flush();
  }

  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = host_.language();
    culture.clear();
  }

 private:
  // Each clip on the stack narrows the cairo clip in turn, so the result is the intersection of
  // them all.
  void applyClip(cairo_t* cr) {
    for (const auto& c : clips_) {
      cairo_rectangle(cr, c.x, c.y, c.width, c.height);
      cairo_clip(cr);
    }
  }

  HtmlPageHost& host_;
  PangoLayout* layout_ = nullptr;
  std::vector<std::unique_ptr<HtmlFont>> fonts_;
  std::unordered_map<std::string, int> widths_;
  std::vector<litehtml::position> clips_;
};

// A parsed page.
class LitehtmlPage final : public HtmlPage {
 public:
  // Parsed at once with the shared master style sheet; if no document comes back, every other
  // method does nothing.
  LitehtmlPage(const std::string& html, HtmlPageHost& host) : container_(host) {
    container_.document =
        litehtml::document::createFromUTF8(html.c_str(), &container_, &MasterContext());
  }

  bool hasDocument() const override { return container_.document != nullptr; }

  void layout(int width, int height) override {
    if (!container_.document) return;
    litehtml::position client(0, 0, width, height);
    // Compared before the new viewport is stored, so media queries are answered again only after a
    // size change.
    bool resized = client.width != container_.clientRect.width ||
                   client.height != container_.clientRect.height;
    container_.clientRect = client;
    // Media queries are answered again only when the viewport changed.
    if (resized) container_.document->media_changed();
    container_.document->render(width);
    // Rendering moves elements, so the bands are rebuilt at the next draw.
    container_.bandsStale = true;
  }

  Size contentSize() const override {
    if (!container_.document) return {};
    return {double(container_.document->width()), double(container_.document->height())};
  }

  void draw(cairo_t* cr, const Rect& visible) override {
    if (!container_.document) return;
    // The visible rectangle is widened to whole pixels plus one so partly shown edge pixels are
    // drawn: x 10.5 with width 20.2 becomes x 10 with width 22.
    litehtml::position clip(int(std::floor(visible.x())), int(std::floor(visible.y())),
                            int(std::ceil(visible.width())) + 1,
                            int(std::ceil(visible.height())) + 1);
    cairo_save(cr);
    cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cr);
    if (container_.bandsStale) container_.buildBands();
    std::vector<litehtml::element*> hidden;
    // The bottom is summed in 64 bits, as y plus height may not fit in an int.
    container_.hideOutside(clip.y, static_cast<long long>(clip.y) + clip.height, hidden);
    container_.document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    // The hidden subtrees are shown again right after the draw, so hiding affects only this one
    // draw.
    for (auto* el : hidden) el->skip(false);
    cairo_restore(cr);
  }

  // Walks from the element under the point up through at most maxHops elements, innermost first,
  // collecting the href of each <a> (tag compared case-insensitively); an <a> without an href adds
  // nothing.
  std::vector<std::string> linksAt(const Point& p, int maxHops) const override {
    std::vector<std::string> hrefs;
    if (!container_.document || !container_.document->root()) return hrefs;
    int x = int(std::floor(p.x)), y = int(std::floor(p.y));
    auto el = container_.document->root()->get_element_by_point(x, y, x, y);
    for (int hops = 0; el && hops < maxHops; ++hops) {
      const char* tag = el->get_tagName();
      if (tag && Lower(tag) == "a") {
        if (const char* href = el->get_attr("href")) hrefs.emplace_back(href);
      }
      el = el->parent();
    }
    return hrefs;
  }

  // Depth-first search in document order (children are pushed in reverse) for the first element
  // whose id or name equals the fragment exactly; gives that element's placement y.
  std::optional<double> fragmentTop(const std::string& fragment) const override {
    if (fragment.empty() || !container_.document || !container_.document->root())
      return std::nullopt;
    std::vector<litehtml::element::ptr> stack{container_.document->root()};
    while (!stack.empty()) {
      auto el = stack.back();
      stack.pop_back();
      const char* id = el->get_attr("id");
      const char* name = el->get_attr("name");
      if ((id && fragment == id) || (name && fragment == name)) return el->get_placement().y;
      for (std::size_t i = el->get_children_count(); i > 0; --i)
        if (auto c = el->get_child(int(i - 1))) stack.push_back(c);
    }
    return std::nullopt;
  }

 private:
  mutable Container container_;
};

}  // namespace
}  // namespace platform

// The page keeps a reference to *host, so the host must outlive it; the caller owns the returned
// page.
extern "C" platform::HtmlPage* tavri_new_html_page(const std::string& html,
                                                   platform::HtmlPageHost* host) {
  return new platform::LitehtmlPage(html, *host);
}
