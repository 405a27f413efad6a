/*
 * Wraps a cairo context that the DrawingContext does not own, and adds state cairo lacks: fill and
 * stroke colours, a text mode and a group alpha. Every paint either goes through applyColor or
 * passes the alpha to a paint-with-alpha call, so the group alpha scales each source. save and
 * restore keep an alpha stack in step with cairo's own state stack. Text is laid out by
 * MakeTextLayout and drawn by showLayout. BitmapContext owns an ARGB32 image surface and its cairo
 * context and wraps them in a DrawingContext, which must be destroyed before the cairo context it
 * points at.
 */
#include "Platform/graphics/drawing_context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Platform/graphics/image.h"
#include "Platform/graphics/pango_text.h"

namespace platform {

DrawingContext::DrawingContext(cairo_t* cr) : cr_(cr) {}
DrawingContext::~DrawingContext() = default;

// The alpha is pushed together with cairo_save, so a matching restore returns both to the same
// level.
void DrawingContext::save() {
  cairo_save(cr_);
  alphaStack_.push_back(alpha_);
}

void DrawingContext::restore() {
  cairo_restore(cr_);
  // A restore without a matching save leaves alpha as it is instead of popping an empty stack.
  if (!alphaStack_.empty()) {
    alpha_ = alphaStack_.back();
    alphaStack_.pop_back();
  }
}

void DrawingContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void DrawingContext::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void DrawingContext::rotate(double radians) { cairo_rotate(cr_, radians); }

void DrawingContext::concat(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}

AffineTransform DrawingContext::transform() const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Values are clamped, so 1.5 acts as 1 and -0.2 acts as 0.
void DrawingContext::setAlpha(double a) { alpha_ = std::clamp(a, 0.0, 1.0); }
double DrawingContext::alpha() const { return alpha_; }

void DrawingContext::applyColor(const Color& c) {
  // The colour's own alpha is multiplied by the group alpha: a colour with alpha 0.5 painted at
  // group alpha 0.5 comes out at 0.25.
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha_);
}

void DrawingContext::beginPath() { cairo_new_path(cr_); }
void DrawingContext::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void DrawingContext::lineTo(double x, double y) {
  // With no current point, a lineTo starts the path at that point, the same as a moveTo.
  if (!cairo_has_current_point(cr_))
    cairo_move_to(cr_, x, y);
  else
    cairo_line_to(cr_, x, y);
}
void DrawingContext::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1x, c1y);
  cairo_curve_to(cr_, c1x, c1y, c2x, c2y, x, y);
}
void DrawingContext::quadCurveTo(double cx, double cy, double x, double y) {
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cx, cy);
  double x0, y0;
  cairo_get_current_point(cr_, &x0, &y0);
  // Converts a quadratic curve to a cubic one by placing each cubic control point two thirds of
  // the way from an end point towards the quadratic control point. From (0,0) to (3,0) with
  // control (3,3), this gives controls (2,2) and (3,2).
  cairo_curve_to(cr_, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                 y + 2.0 / 3 * (cy - y), x, y);
}
void DrawingContext::arc(double cx, double cy, double radius, double a0, double a1,
                         bool clockwise) {
  // A zero or negative radius adds a straight line to the centre instead of an arc.
  if (radius <= 0) {
    lineTo(cx, cy);
    return;
  }
  // The clockwise flag maps to cairo_arc, which sweeps with increasing angle and so runs clockwise
  // on a y-down screen. False uses cairo_arc_negative, which sweeps with decreasing angle.
  if (clockwise)
    cairo_arc(cr_, cx, cy, radius, a0, a1);
  else
    cairo_arc_negative(cr_, cx, cy, radius, a0, a1);
}
void DrawingContext::closePath() { cairo_close_path(cr_); }
void DrawingContext::addRect(const Rect& r) {
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
}

void DrawingContext::addRoundedRect(const Rect& r, double radius) {
  // The radius is clamped to half the shorter side: on a 40 by 10 rectangle, a radius of 8 becomes
  // 5 and the ends turn into semicircles. The abs calls let negative sizes work.
  double rad = std::clamp(radius, 0.0, std::min(std::abs(r.width()), std::abs(r.height())) / 2);
  if (rad <= 0) {
    addRect(r);
    return;
  }
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  // Starting a new sub-path keeps the first arc from being joined by a line to the previous
  // current point.
  cairo_new_sub_path(cr_);
  // The corners are walked clockwise from the top right, each as a quarter circle; cairo adds the
  // straight edges between consecutive arcs.
  cairo_arc(cr_, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr_, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
  cairo_arc(cr_, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr_, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr_);
}

void DrawingContext::addEllipse(const Rect& r) {
  // A zero or negative size adds nothing to the path.
  if (r.width() <= 0 || r.height() <= 0) return;
  // A unit circle is scaled into the rectangle. The save and restore undo the transform but keep
  // the path, because cairo stores path points in device space as they are added.
  cairo_save(cr_);
  cairo_translate(cr_, r.midX(), r.midY());
  cairo_scale(cr_, r.width() / 2, r.height() / 2);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  cairo_restore(cr_);
}

bool DrawingContext::pathIsEmpty() const {
  // Copies the whole path only to count its elements.
  cairo_path_t* p = cairo_copy_path(cr_);
  bool empty = p->num_data == 0;
  cairo_path_destroy(p);
  return empty;
}

// A negative width is clamped to zero.
void DrawingContext::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }
double DrawingContext::lineWidth() const { return cairo_get_line_width(cr_); }

void DrawingContext::setLineJoin(LineJoin j) {
  cairo_set_line_join(cr_, j == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : j == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                  : CAIRO_LINE_JOIN_MITER);
}

void DrawingContext::setLineCap(LineCap c) {
  cairo_set_line_cap(cr_, c == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : c == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                 : CAIRO_LINE_CAP_BUTT);
}

void DrawingContext::setMiterLimit(double m) { cairo_set_miter_limit(cr_, m); }

void DrawingContext::setLineDash(double phase, const std::vector<double>& lengths) {
  // cairo puts a context into an error state for negative or all-zero dashes: such patterns
  // (and non-finite ones) draw solid.
  bool anyPositive = false, valid = true;
  for (double d : lengths) {
    if (!std::isfinite(d) || d < 0) valid = false;
    if (d > 0) anyPositive = true;
  }
  // Any negative or non-finite length, an empty or all-zero list, or a non-finite phase turns
  // dashing off. For example, {2, -1} draws a solid line.
  if (!valid || !anyPositive || !std::isfinite(phase)) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(cr_, lengths.data(), int(lengths.size()), phase);
}

void DrawingContext::fillPath(FillRule rule) {
  cairo_set_fill_rule(
      cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  applyColor(fill_);
  cairo_fill(cr_);
}

void DrawingContext::strokePath() {
  applyColor(stroke_);
  cairo_stroke(cr_);
}

// The new path drops whatever path was under construction, so only this rectangle is filled; the
// fill then clears it.
void DrawingContext::fillRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  fillPath();
}

void DrawingContext::strokeRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  strokePath();
}

void DrawingContext::fillEllipse(const Rect& r) {
  cairo_new_path(cr_);
  addEllipse(r);
  fillPath();
}

void DrawingContext::strokeEllipse(const Rect& r) {
  cairo_new_path(cr_);
  addEllipse(r);
  strokePath();
}

// The CLEAR operator sets the pixels to zero, including alpha, whatever the colours and group
// alpha are. The save and restore put back the previous operator.
void DrawingContext::clearRect(const Rect& r) {
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr_);
  addRect(r);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void DrawingContext::fillLinearGradient(const Rect& r, const Color& top, const Color& bottom) {
  // The gradient runs along y only: x is 0 at both ends, so in user space the colour depends only
  // on y.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, r.minY(), 0, r.maxY());
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a * alpha_);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a * alpha_);
  cairo_new_path(cr_);
  addRect(r);
  // The pattern is set as the source directly, so the group alpha is applied to each colour stop
  // instead of through applyColor.
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void DrawingContext::fillRadialGradient(const Point& center, double startRadius,
                                        const Color& startColor, double endRadius,
                                        const Color& endColor, bool extendStart, bool extendEnd) {
  // Negative start radii become 0, and the end radius is never smaller than the start radius.
  startRadius = std::max(0.0, startRadius);
  endRadius = std::max(startRadius, endRadius);
  cairo_save(cr_);
  double x0, y0, x1, y1;
  // The gradient covers the current clip's extent, not a path the caller built.
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  // Clipping with the even-odd rule to the clip box plus the start circle leaves the inside of
  // that circle out.
  if (!extendStart) {
    // Leave the inside of the start circle out (even-odd with the clip's box).
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, center.x, center.y, startRadius, 0, 2 * M_PI);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
  } else {
    // Drops the box rectangle so that the next clip, if any, starts from an empty path.
    cairo_new_path(cr_);
  }
  if (!extendEnd) {
    // Limits painting to the end circle only, with the winding rule.
    cairo_new_path(cr_);
    cairo_arc(cr_, center.x, center.y, endRadius, 0, 2 * M_PI);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
  }
  cairo_pattern_t* p =
      cairo_pattern_create_radial(center.x, center.y, startRadius, center.x, center.y, endRadius);
  cairo_pattern_add_color_stop_rgba(p, 0, startColor.r, startColor.g, startColor.b,
                                    startColor.a * alpha_);
  cairo_pattern_add_color_stop_rgba(p, 1, endColor.r, endColor.g, endColor.b, endColor.a * alpha_);
  // PAD continues the end colours beyond both radii; the clips above decide whether that part
  // shows.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_source(cr_, p);
  cairo_paint(cr_);
  cairo_pattern_destroy(p);
  // The restore removes both added clips and the fill-rule change.
  cairo_restore(cr_);
}

void DrawingContext::fillRectWithPattern(const Rect& r, const Image& image) {
  // An empty rectangle or a zero-width image draws nothing.
  if (r.width() <= 0 || r.height() <= 0 || image.pixelWidth() <= 0) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  addRect(r);
  cairo_clip(cr_);
  cairo_translate(cr_, r.x(), r.y());
  // One image pixel becomes 1/scale points: a 40-pixel-wide image at scale 2 repeats every 20
  // points.
  cairo_scale(cr_, 1.0 / image.scale(), 1.0 / image.scale());
  cairo_set_source_surface(cr_, image.surface(), 0, 0);
  // REPEAT tiles the image from the origin, which was moved to the rectangle's top-left corner
  // above.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_REPEAT);
  cairo_paint_with_alpha(cr_, alpha_);
  cairo_restore(cr_);
}

void DrawingContext::clip(FillRule rule) {
  cairo_set_fill_rule(
      cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void DrawingContext::clipToRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  cairo_clip(cr_);
}

void DrawingContext::clipToRoundedRect(const Rect& r, double radius) {
  cairo_new_path(cr_);
  addRoundedRect(r, radius);
  cairo_clip(cr_);
}

Rect DrawingContext::clipBoundingBox() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

Size DrawingContext::drawText(const std::string& text, const Rect& rect, const TextStyle& style) {
  // Empty text returns a zero size without building a layout.
  if (text.empty()) return {0, 0};
  TextLayout tl;
  MakeTextLayout(tl, cr_, text, style, rect.width());
  return showLayout(tl, rect, style);
}

Size DrawingContext::drawText(const AttributedString& text, const Rect& rect,
                              const TextStyle& style) {
  if (text.string().empty()) return {0, 0};
  TextLayout tl;
  MakeTextLayout(tl, cr_, text, style, rect.width());
  return showLayout(tl, rect, style);
}

Size DrawingContext::showLayout(TextLayout& tl, const Rect& rect, const TextStyle& style) {
  Size size = LayoutSize(tl.layout);
  double x = rect.x();
  // The alignment offset is applied only when the layout asks for manual alignment and the
  // rectangle has a width. For 120-point-wide text in a 200-point rectangle, centring adds 40 and
  // right alignment adds 80.
  if (tl.alignManually && rect.width() > 0) {
    if (style.alignment == TextAlignment::Center) x += (rect.width() - size.width) / 2;
    if (style.alignment == TextAlignment::Right) x += rect.width() - size.width;
  }
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_move_to(cr_, x, rect.y());
  // Fill mode draws the glyphs directly. The other modes turn the layout into a cairo path first.
  if (textMode_ == TextMode::Fill) {
    applyColor(style.color);
    pango_cairo_show_layout(cr_, tl.layout);
  } else {
    pango_cairo_layout_path(cr_, tl.layout);
    if (textMode_ == TextMode::FillStroke) {
      applyColor(style.color);
      cairo_fill_preserve(cr_);
    }
    // Stroke mode strokes with the text colour. FillStroke fills with the text colour, keeps the
    // path, and then strokes it with the stroke colour.
    applyColor(textMode_ == TextMode::Stroke ? style.color : stroke_);
    cairo_stroke(cr_);
  }
  cairo_restore(cr_);
  return size;
}

Size DrawingContext::drawText(const std::string& text, const Point& p, const Font& font,
                              const Color& color) {
  TextStyle s;
  s.font = font;
  s.color = color;
  // A zero-size rectangle passes a wrap width of 0 to the layout and skips showLayout's alignment.
  return drawText(text, Rect{p.x, p.y, 0, 0}, s);
}

void DrawingContext::drawImage(const Image& source, const Rect& dest) {
  if (dest.width() <= 0 || dest.height() <= 0 || source.pixelWidth() <= 0) return;
  // A picture drawn smaller than three quarters of its pixels on either side is scaled once and
  // the copy drawn: below that the good filter convolves every pixel on every draw, which is what
  // makes many small pictures, and map tiles between two zooms, slow.
  double dw = dest.width(), dh = dest.height();
  // The destination size is converted to device pixels; fabs makes flipped or mirrored transforms
  // give positive sizes.
  cairo_user_to_device_distance(cr_, &dw, &dh);
  dw = std::fabs(dw);
  dh = std::fabs(dh);
  std::shared_ptr<Image> scaled;
  // For example, a 400-pixel-wide source drawn 100 points wide at a device scale of 2 gives dw =
  // 200. Since 400 × 0.75 = 300 > 200, the source is first scaled to 200 pixels wide.
  if (source.pixelWidth() * 0.75 > dw || source.pixelHeight() * 0.75 > dh) {
    const int w = int(std::lround(dw)), h = int(std::lround(dh));
    if (w >= 1 && h >= 1) scaled = source.scaledToPixels(w, h);
  }
  // The scaled copy, when one was made, stays alive in `scaled` until the function returns.
  const Image& image = scaled ? *scaled : source;
  cairo_save(cr_);
  // A picture whose pixels match the device's one for one, on an unrotated page, is copied at
  // the nearest whole pixel: no filtering per pixel.
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // This test passes only for an unrotated, unflipped matrix with the image's pixel size equal to
  // its device size to within 0.01.
  if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 && std::fabs(dw - image.pixelWidth()) < 0.01 &&
      std::fabs(dh - image.pixelHeight()) < 0.01) {
    double x = dest.x(), y = dest.y();
    cairo_user_to_device(cr_, &x, &y);
    cairo_identity_matrix(cr_);
    // The position is rounded to whole device pixels, and NEAREST sampling then copies the pixels
    // with no blending.
    const double px = std::round(x), py = std::round(y);
    cairo_set_source_surface(cr_, image.surface(), px, py);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, px, py, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_restore(cr_);
    return;
  }
  cairo_translate(cr_, dest.x(), dest.y());
  // Maps the image's pixel grid exactly onto dest in points.
  cairo_scale(cr_, dest.width() / image.pixelWidth(), dest.height() / image.pixelHeight());
  cairo_set_source_surface(cr_, image.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  // PAD makes the filter sample edge pixels instead of transparency at the borders. The clip to
  // the image's rectangle keeps the padding itself from being painted.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, 0, 0, image.pixelWidth(), image.pixelHeight());
  cairo_clip(cr_);
  cairo_paint_with_alpha(cr_, alpha_);
  cairo_restore(cr_);
}

void DrawingContext::drawImageTinted(const Image& image, const Rect& dest, const Color& color) {
  if (dest.width() <= 0 || dest.height() <= 0 || image.pixelWidth() <= 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, dest.x(), dest.y());
  cairo_scale(cr_, dest.width() / image.pixelWidth(), dest.height() / image.pixelHeight());
  applyColor(color);
  // Only the image's alpha is used, as a mask for a solid colour; its colour channels are ignored.
  // The group alpha is included through applyColor.
  cairo_mask_surface(cr_, image.surface(), 0, 0);
  cairo_restore(cr_);
}

// A zero or negative scale is replaced with 1.
BitmapContext::BitmapContext(Size size, double scale) : size_(size), scale_(scale > 0 ? scale : 1) {
  start();
}

void BitmapContext::start() {
  // The pixel size is rounded and clamped: 100.4 points at scale 2 gives lround(200.8) = 201, and
  // 0 points still gives 1 pixel.
  int w = std::clamp(int(std::lround(size_.width * scale_)), 1, Image::kMaxPixelDimension);
  int h = std::clamp(int(std::lround(size_.height * scale_)), 1, Image::kMaxPixelDimension);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(s);
  // cairo_create holds its own reference, so after this call the surface lives as long as cr_.
  cairo_surface_destroy(s);
  // The scale lets callers draw in points while the surface holds pixels.
  cairo_scale(cr_, scale_, scale_);
  ctx_ = std::make_unique<DrawingContext>(cr_);
}

std::shared_ptr<Image> BitmapContext::takeImage() {
  // The extra reference keeps the surface alive after the cairo_destroy below.
  cairo_surface_t* target = cairo_surface_reference(cairo_get_target(cr_));
  cairo_surface_flush(target);
  // ctx_ is reset first because it holds a raw pointer to cr_.
  ctx_.reset();
  cairo_destroy(cr_);
  // Starting over gives the context a fresh, transparent surface of the same size.
  start();
  return Image::fromSurface(target, scale_);
}

void BitmapContext::clear() {
  cairo_save(cr_);
  // The identity matrix and the reset clip make the paint cover every pixel, whatever the caller
  // set; the restore brings both back.
  cairo_identity_matrix(cr_);
  cairo_reset_clip(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

BitmapContext::~BitmapContext() {
  // The same order as in takeImage: the DrawingContext goes before the cairo context it points at.
  ctx_.reset();
  cairo_destroy(cr_);
}

std::shared_ptr<Image> BitmapContext::image() const {
  cairo_surface_t* target = cairo_get_target(cr_);
  cairo_surface_flush(target);
  int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, target, 0, 0);
  // SOURCE copies each pixel exactly, alpha included, instead of blending it over the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return Image::fromSurface(copy, scale_);
}

}  // namespace platform
