#include "Platform/graphics/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "Platform/graphics/pango_text.h"

namespace platform {

namespace {

// Text drawing readied on a thread of its own (PrepareTextDrawing): the font map it made, taken
// over by the thread that asked for it at its first text. Process-wide, as the library's font
// maps are; never destroyed: the exit handler below may still need it after static objects go.
struct PreparedFonts {
  std::atomic<bool> pending{false};  // a worker was started and is not joined yet
  std::mutex mutex;
  std::thread worker;
  std::thread::id owner;
  PangoFontMap* map = nullptr;  // set by the worker, read once it is joined
};
PreparedFonts& Prepared() {
  static auto* prepared = new PreparedFonts;
  return *prepared;
}

// Waits for the preparation to end; the font map it made, when the caller is the thread that
// asked for it (a new reference), else null.
PangoFontMap* FinishPreparedFonts() {
  PreparedFonts& p = Prepared();
  if (!p.pending.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!p.worker.joinable()) return nullptr;
  p.worker.join();
  p.pending.store(false, std::memory_order_release);
  return std::exchange(p.map, nullptr);
}

// The thread that asked for text drawing to be readied lays out with the font map made for it.
void AdoptPreparedFonts() {
  PreparedFonts& p = Prepared();
  if (!p.pending.load(std::memory_order_acquire) || std::this_thread::get_id() != p.owner) return;
  if (PangoFontMap* map = FinishPreparedFonts()) {
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
    g_object_unref(map);
  }
}

// At exit the font caches are handed back (fontconfig's and pango's), so that leak checkers
// see only real leaks.
void ReleaseFontCaches() {
  if (PangoFontMap* unused = FinishPreparedFonts()) g_object_unref(unused);
  pango_cairo_font_map_set_default(nullptr);
}

void ReleaseFontCachesAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(ReleaseFontCaches); });
}

// A cairo context used only for measuring, one per thread.
struct Measurer {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  ~Measurer() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

cairo_t* MeasuringContext() {
  ReleaseFontCachesAtExit();
  thread_local Measurer m;
  return m.cr;
}

std::string ValidUtf8(const std::string& text) {
  const gchar* end = nullptr;
  if (g_utf8_validate(text.data(), gssize(text.size()), &end)) return text;
  // Keeps the valid prefix; the rest would make pango warn and drop the text.
  gchar* fixed = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// Pango limits the lines of each paragraph, not of the whole text: a text with line breaks of its
// own would show more lines than allowed, over whatever lies below. The text laid out then ends
// with the last allowed line, as much of it as fits before an ellipsis (never half a character).
void LimitLines(PangoLayout* layout, const std::string& text, int lines, double maxWidth) {
  if (pango_layout_get_line_count(layout) <= lines) return;
  // The lines before the last allowed one are whole (pango cuts a paragraph only at its last).
  PangoLayoutLine* last = pango_layout_get_line_readonly(layout, lines - 1);
  const auto start = std::size_t(std::max(0, last->start_index));
  const std::string line = text.substr(start, std::size_t(std::max(0, last->length)));
  PangoLayout* probe = pango_layout_copy(layout);
  pango_layout_set_width(probe, -1);
  pango_layout_set_ellipsize(probe, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_height(probe, -1);
  auto withEllipsis = [&](std::size_t end) {
    std::string shown = line.substr(0, end);
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.pop_back();
    return shown + "\u2026";
  };
  auto fits = [&](const std::string& shown) {
    pango_layout_set_text(probe, shown.c_str(), int(shown.size()));
    PangoRectangle logical;
    pango_layout_get_extents(probe, nullptr, &logical);
    return logical.width <= maxWidth * PANGO_SCALE;
  };
  // The longest start of the line, whole characters only, that fits with the ellipsis.
  const std::vector<std::size_t> ends = CursorPositions(line);
  std::size_t lo = 0, hi = ends.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(withEllipsis(ends[mid])))
      lo = mid;
    else
      hi = mid - 1;
  }
  g_object_unref(probe);
  const std::string shown = text.substr(0, start) + withEllipsis(ends[lo]);
  pango_layout_set_text(layout, shown.c_str(), int(shown.size()));
}

}  // namespace

void PrepareTextDrawing(std::vector<TextSample> samples, double scale) {
  PreparedFonts& p = Prepared();
  ReleaseFontCachesAtExit();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.worker.joinable()) return;
  p.owner = std::this_thread::get_id();
  p.worker = std::thread([samples = std::move(samples), scale, &p] {
    // Laid out and drawn as a frame would: an image surface, the same font options, the scale.
    constexpr double kWidth = 400, kHeight = 40;
    const double s = scale > 0 ? scale : 1;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(std::ceil(kWidth * s)), int(std::ceil(kHeight * s)));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, s, s);
    for (const TextSample& sample : samples) {
      TextStyle style;
      style.font = sample.font;
      TextLayout tl;
      MakeTextLayout(tl, cr, sample.text, style, 0);
      cairo_move_to(cr, 0, 0);
      pango_cairo_show_layout(cr, tl.layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // This thread's font map (it goes with the thread) is handed over with a reference of its own.
    p.map = PANGO_FONT_MAP(g_object_ref(pango_cairo_font_map_get_default()));
  });
  p.pending.store(true, std::memory_order_release);
}

PangoFontDescription* NewFontDescription(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.familyList().c_str());
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  double size = font.pointSize > 0 ? font.pointSize : 1;
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  return d;
}

void MakeTextLayout(TextLayout& out, cairo_t* cr, const std::string& text, const TextStyle& style,
                    double maxWidth) {
  // Grey antialiasing without hinting: the same pictures on every machine and at every scale.
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, opts);
  cairo_font_options_destroy(opts);

  AdoptPreparedFonts();
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* pc = pango_layout_get_context(layout);
  pango_context_set_round_glyph_positions(pc, FALSE);
  // Laid out in points whatever the picture's scale: font metrics taken through a scaled matrix
  // would give a blank line, an underline and the like a fraction of their height.
  pango_context_set_matrix(pc, nullptr);
  pango_layout_context_changed(layout);
  out.layout = layout;

  PangoFontDescription* d = NewFontDescription(style.font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  std::string t = ValidUtf8(text);
  pango_layout_set_text(layout, t.c_str(), int(t.size()));
  // A word too long for its line is broken between two of its characters, as the phone's labels
  // break it: no hyphen that the text does not hold is drawn at the break.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (style.alignment == TextAlignment::Center) align = PANGO_ALIGN_CENTER;
  if (style.alignment == TextAlignment::Right) align = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, align);
  pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);

  bool truncates = style.lineBreak == LineBreakMode::TruncateHead ||
                   style.lineBreak == LineBreakMode::TruncateTail ||
                   style.lineBreak == LineBreakMode::TruncateMiddle;
  PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
  if (style.lineBreak == LineBreakMode::TruncateHead) ell = PANGO_ELLIPSIZE_START;
  if (style.lineBreak == LineBreakMode::TruncateTail) ell = PANGO_ELLIPSIZE_END;
  if (style.lineBreak == LineBreakMode::TruncateMiddle) ell = PANGO_ELLIPSIZE_MIDDLE;
  pango_layout_set_wrap(
      layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  bool limited = maxWidth > 0;
  if (style.numberOfLines == 1) {
    // One line: no wrapping; truncation needs the width.
    if (limited && truncates) {
      pango_layout_set_width(layout, int(maxWidth * PANGO_SCALE));
      pango_layout_set_ellipsize(layout, ell);
      pango_layout_set_height(layout, -1);
      if (style.lineBreak == LineBreakMode::TruncateTail) LimitLines(layout, t, 1, maxWidth);
    } else {
      pango_layout_set_width(layout, -1);
      out.alignManually = true;
    }
  } else {
    if (limited) {
      pango_layout_set_width(layout, int(maxWidth * PANGO_SCALE));
    } else {
      out.alignManually = true;
    }
    if (style.numberOfLines > 1) {
      // The last allowed line is truncated at its end (or cut when the mode does not truncate).
      pango_layout_set_ellipsize(
          layout, limited ? (truncates ? ell : PANGO_ELLIPSIZE_END) : PANGO_ELLIPSIZE_NONE);
      pango_layout_set_height(layout, -style.numberOfLines);
      if (limited) LimitLines(layout, t, style.numberOfLines, maxWidth);
    }
  }
}

void MakeTextLayout(TextLayout& out, cairo_t* cr, const AttributedString& text,
                    const TextStyle& style, double maxWidth) {
  MakeTextLayout(out, cr, text.string(), style, maxWidth);
  const char* laidOut = pango_layout_get_text(out.layout);
  std::string valid = laidOut ? laidOut : "";
  PangoAttrList* list = pango_attr_list_new();
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  for (const auto& run : text.runs()) {
    auto start = guint(ByteOffsetOfUtf16(valid, run.location));
    auto end = guint(ByteOffsetOfUtf16(valid, run.location + run.length));
    if (end <= start) continue;
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = end;
      pango_attr_list_insert(list, a);
    };
    const auto& a = run.attributes;
    if (a.foregroundColor) {
      const Color& c = *a.foregroundColor;
      add(pango_attr_foreground_new(guint16(c.r * 65535), guint16(c.g * 65535),
                                    guint16(c.b * 65535)));
      add(pango_attr_foreground_alpha_new(guint16(std::clamp(c.a, 0.0, 1.0) * 65535)));
    }
    if (a.backgroundColor) {
      const Color& c = *a.backgroundColor;
      add(pango_attr_background_new(guint16(c.r * 65535), guint16(c.g * 65535),
                                    guint16(c.b * 65535)));
    }
    if (a.font) {
      PangoFontDescription* d = NewFontDescription(*a.font);
      add(pango_attr_font_desc_new(d));
      pango_font_description_free(d);
    }
    if (a.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  pango_layout_set_attributes(out.layout, list);
  pango_attr_list_unref(list);
}

Size LayoutSize(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

namespace {
Size MeasureLayout(TextLayout& tl, const TextStyle& style, double maxWidth) {
  Size s = LayoutSize(tl.layout);
  // A layout limited in lines can still report more (pango keeps the lines when not ellipsizing).
  if (style.numberOfLines > 0 && pango_layout_get_line_count(tl.layout) > style.numberOfLines) {
    PangoLayoutIter* it = pango_layout_get_iter(tl.layout);
    double bottom = 0;
    int n = 0;
    do {
      PangoRectangle r;
      pango_layout_iter_get_line_extents(it, nullptr, &r);
      bottom = (r.y + r.height) / double(PANGO_SCALE);
    } while (++n < style.numberOfLines && pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    s.height = bottom;
  }
  double w = std::ceil(s.width - 1e-6);
  if (maxWidth > 0 && w > maxWidth) w = std::ceil(maxWidth);
  return {w, std::ceil(s.height - 1e-6)};
}
}  // namespace

Size MeasureText(const std::string& text, const TextStyle& style, double maxWidth) {
  if (text.empty()) return {0, 0};
  TextLayout tl;
  MakeTextLayout(tl, MeasuringContext(), text, style, maxWidth);
  return MeasureLayout(tl, style, maxWidth);
}

Size MeasureText(const AttributedString& text, const TextStyle& style, double maxWidth) {
  if (text.string().empty()) return {0, 0};
  TextLayout tl;
  MakeTextLayout(tl, MeasuringContext(), text, style, maxWidth);
  return MeasureLayout(tl, style, maxWidth);
}

namespace {
// How far right of the layout's own place a layout that pango does not align is drawn in a
// rectangle `maxWidth` wide.
double AlignmentShift(const TextLayout& tl, const TextStyle& style, double maxWidth) {
  if (!tl.alignManually || maxWidth <= 0) return 0;
  const double w = LayoutSize(tl.layout).width;
  if (style.alignment == TextAlignment::Center) return (maxWidth - w) / 2;
  if (style.alignment == TextAlignment::Right) return maxWidth - w;
  return 0;
}
}  // namespace

std::optional<std::size_t> CharacterIndexAtPoint(const std::string& text, const TextStyle& style,
                                                 double maxWidth, const Point& p) {
  if (text.empty()) return std::nullopt;
  TextLayout tl;
  MakeTextLayout(tl, MeasuringContext(), text, style, maxWidth);
  const double x = p.x - AlignmentShift(tl, style, maxWidth);
  int index = 0, trailing = 0;
  if (!pango_layout_xy_to_index(tl.layout, int(x * PANGO_SCALE), int(p.y * PANGO_SCALE), &index,
                                &trailing))
    return std::nullopt;
  const char* laid = pango_layout_get_text(tl.layout);
  return Utf16OffsetOfByte(laid ? laid : "", std::size_t(index));
}

std::size_t CaretIndexAtPoint(const std::string& text, const TextStyle& style, double maxWidth,
                              const Point& p) {
  if (text.empty()) return 0;
  TextLayout tl;
  MakeTextLayout(tl, MeasuringContext(), text, style, maxWidth);
  const double x = p.x - AlignmentShift(tl, style, maxWidth);
  // The character under the point (outside the text pango still answers the nearest one on the
  // nearest line), then whichever of its two edges lies nearer: its start, or where the next
  // character as the user sees it begins (in right-to-left text the start lies on the right).
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(tl.layout, int(x * PANGO_SCALE), int(p.y * PANGO_SCALE), &index,
                           &trailing);
  const char* laid = pango_layout_get_text(tl.layout);
  const std::string valid = laid ? laid : "";
  const std::size_t start = std::min(std::size_t(std::max(index, 0)), valid.size());
  const std::size_t end = NextCursorPosition(valid, start);
  std::size_t byte = start;
  if (end > start) {
    int lineA = 0, lineB = 0, unused = 0;
    pango_layout_index_to_line_x(tl.layout, int(start), 0, &lineA, &unused);
    pango_layout_index_to_line_x(tl.layout, int(end), 0, &lineB, &unused);
    PangoRectangle a, b;
    pango_layout_index_to_pos(tl.layout, int(start), &a);
    pango_layout_index_to_pos(tl.layout, int(end), &b);
    const double px = x * PANGO_SCALE;
    if (lineA == lineB) {
      if (std::abs(px - b.x) < std::abs(px - a.x)) byte = end;
    } else if (trailing > 0) {
      // The last character of a wrapped line: its end is where the next line begins.
      byte = end;
    }
  }
  return Utf16OffsetOfByte(valid, byte);
}

Rect CaretRectAtIndex(const std::string& text, const TextStyle& style, double maxWidth,
                      std::size_t index) {
  TextLayout tl;
  MakeTextLayout(tl, MeasuringContext(), text, style, maxWidth);
  const char* laid = pango_layout_get_text(tl.layout);
  const std::string valid = laid ? laid : "";
  const auto byte = ByteOffsetOfUtf16(valid, index);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(tl.layout, int(std::min(byte, valid.size())), &strong, nullptr);
  const double x = strong.x / double(PANGO_SCALE) + AlignmentShift(tl, style, maxWidth);
  return {x, strong.y / double(PANGO_SCALE), 0, strong.height / double(PANGO_SCALE)};
}

AttributedString::AttributedString(std::string text, TextAttributes whole)
    : text_(std::move(text)) {
  if (!(whole == TextAttributes{})) runs_.push_back({0, length(), std::move(whole)});
}

std::size_t AttributedString::length() const { return Utf16Length(text_); }

void AttributedString::addAttributes(const TextAttributes& a, std::size_t location,
                                     std::size_t len) {
  std::size_t total = length();
  if (location >= total) return;
  len = std::min(len, total - location);
  if (len == 0) return;
  runs_.push_back({location, len, a});
}

TextAttributes AttributedString::attributesAt(std::size_t index) const {
  TextAttributes out;
  for (const auto& r : runs_) {
    if (index < r.location || index >= r.location + r.length) continue;
    const auto& a = r.attributes;
    if (a.foregroundColor) out.foregroundColor = a.foregroundColor;
    if (a.font) out.font = a.font;
    if (a.shadowColor) out.shadowColor = a.shadowColor;
    if (a.backgroundColor) out.backgroundColor = a.backgroundColor;
    if (a.underline) out.underline = true;
    if (a.link) out.link = a.link;
  }
  return out;
}

namespace {
// Length of the UTF-8 sequence starting with `c` (1 for stray bytes).
std::size_t SeqLen(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}
}  // namespace

std::size_t Utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = SeqLen(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::size_t ByteOffsetOfUtf16(const std::string& text, std::size_t index) {
  std::size_t units = 0, i = 0;
  while (i < text.size() && units < index) {
    std::size_t n = SeqLen(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return std::min(i, text.size());
}

std::size_t Utf16OffsetOfByte(const std::string& text, std::size_t byteOffset) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size() && i < byteOffset;) {
    std::size_t n = SeqLen(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::vector<std::size_t> CursorPositions(const std::string& text) {
  std::vector<std::size_t> out{0};
  if (text.empty()) return out;
  const gchar* end = nullptr;
  if (!g_utf8_validate(text.data(), gssize(text.size()), &end)) {
    // Not UTF-8 throughout: the caret stands before any byte that continues no sequence, so the
    // well-formed characters among the broken bytes are still never split.
    for (std::size_t i = 1; i <= text.size(); ++i)
      if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
        out.push_back(i);
    return out;
  }
  const glong chars = g_utf8_strlen(text.data(), gssize(text.size()));
  std::vector<PangoLogAttr> attrs(std::size_t(chars) + 1);
  pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attrs.data(),
                      int(attrs.size()));
  std::size_t byte = 0;
  for (glong i = 1; i <= chars; ++i) {
    byte = std::size_t(g_utf8_next_char(text.data() + byte) - text.data());
    if (attrs[std::size_t(i)].is_cursor_position || i == chars) out.push_back(byte);
  }
  return out;
}

std::size_t PreviousCursorPosition(const std::string& text, std::size_t at) {
  const auto positions = CursorPositions(text);
  auto it = std::lower_bound(positions.begin(), positions.end(), std::min(at, text.size()));
  return it == positions.begin() ? 0 : *(it - 1);
}

std::size_t NextCursorPosition(const std::string& text, std::size_t at) {
  const auto positions = CursorPositions(text);
  auto it = std::upper_bound(positions.begin(), positions.end(), at);
  return it == positions.end() ? text.size() : *it;
}

}  // namespace platform

// Leak checking (sanitizer builds): fontconfig loses a few bytes while parsing its configuration
// files, once per process, on pango's font-loading thread; the D-Bus library, which SDL asks for
// the session bus, loses the buffer it reads the bus launcher's answer into when no session bus
// runs; SDL's sound server client never releases the requests it makes of the server (the
// devices listed, a device's details), a few each time SDL's audio starts (the quick stack
// unwinding used for leak reports cannot see past a library, so the whole library is named). This
// code makes no fontconfig, D-Bus or sound server objects of its own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libpulse.so\n";
}

// The libraries' own leaks named above are not news to whoever runs the program: the table of
// suppressions used stays unprinted unless LSAN_OPTIONS asks for it.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
