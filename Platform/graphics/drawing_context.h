#pragma once
// Drawing over cairo and pango in points: paths, rounded rectangles, fills, strokes, line joins
// and caps, dashes, clipping, transforms, text and images.
#include <memory>
#include <string>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/geometry.h"
#include "Platform/graphics/text.h"

typedef struct _cairo cairo_t;

namespace platform {

class Image;
struct TextLayout;

enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Butt, Round, Square };
enum class FillRule { NonZero, EvenOdd };
enum class TextMode { Fill, Stroke, FillStroke };

class DrawingContext {
 public:
  // Draws through `cr` (not owned).
  explicit DrawingContext(cairo_t* cr);
  ~DrawingContext();
  DrawingContext(const DrawingContext&) = delete;
  DrawingContext& operator=(const DrawingContext&) = delete;
  cairo_t* cairo() const { return cr_; }

  // ---- state
  void save();
  void restore();
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);
  AffineTransform transform() const;
  // Multiplies every following paint by `alpha` (saved and restored with the state).
  void setAlpha(double alpha);
  double alpha() const;

  // ---- paths
  void beginPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void quadCurveTo(double cx, double cy, double x, double y);
  // An arc around (cx, cy) from `startAngle` to `endAngle` (radians; y down, so increasing angles
  // run clockwise on screen).
  void arc(double cx, double cy, double radius, double startAngle, double endAngle,
           bool clockwise = true);
  void closePath();
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addEllipse(const Rect& r);
  bool pathIsEmpty() const;

  // ---- paint
  void setFillColor(const Color& c) { fill_ = c; }
  void setStrokeColor(const Color& c) { stroke_ = c; }
  Color fillColor() const { return fill_; }
  Color strokeColor() const { return stroke_; }
  void setLineWidth(double w);
  double lineWidth() const;
  void setLineJoin(LineJoin j);
  void setLineCap(LineCap c);
  void setMiterLimit(double m);
  // Dash lengths in points; a pattern without any positive length draws solid lines.
  void setLineDash(double phase, const std::vector<double>& lengths);
  void fillPath(FillRule rule = FillRule::NonZero);
  void strokePath();
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillEllipse(const Rect& r);
  void strokeEllipse(const Rect& r);
  // Makes the rectangle transparent.
  void clearRect(const Rect& r);
  // A vertical linear gradient from `top` to `bottom` over `r`.
  void fillLinearGradient(const Rect& r, const Color& top, const Color& bottom);
  // A radial gradient about `center` from `startColor` at `startRadius` to `endColor` at
  // `endRadius`, painted over the clip; beyond either circle it continues in that circle's colour
  // only when asked (extendStart inside the start circle, extendEnd outside the end circle).
  void fillRadialGradient(const Point& center, double startRadius, const Color& startColor,
                          double endRadius, const Color& endColor, bool extendStart,
                          bool extendEnd);
  // The image repeated from the top-left corner of `r` at its size in points, over `r`.
  void fillRectWithPattern(const Rect& r, const Image& image);

  // ---- clipping
  // Intersects the clip with the current path (and clears the path).
  void clip(FillRule rule = FillRule::NonZero);
  void clipToRect(const Rect& r);
  void clipToRoundedRect(const Rect& r, double radius);
  Rect clipBoundingBox() const;

  // ---- text
  void setTextMode(TextMode m) { textMode_ = m; }
  TextMode textMode() const { return textMode_; }
  // Lays the text out in `rect` (its width for wrapping and alignment) from the top and draws it
  // in the style's colour (strokes with the stroke colour in the stroke modes). Returns the
  // laid-out size.
  Size drawText(const std::string& text, const Rect& rect, const TextStyle& style);
  Size drawText(const AttributedString& text, const Rect& rect, const TextStyle& style);
  // One line with its top-left corner at `p`.
  Size drawText(const std::string& text, const Point& p, const Font& font, const Color& color);

  // ---- images
  // The image scaled into `dest`.
  void drawImage(const Image& image, const Rect& dest);
  // The image tinted: its alpha as a mask filled with `color`.
  void drawImageTinted(const Image& image, const Rect& dest, const Color& color);

 private:
  void applyColor(const Color& c);
  Size showLayout(TextLayout& tl, const Rect& rect, const TextStyle& style);
  cairo_t* cr_;
  Color fill_ = Color::black();
  Color stroke_ = Color::black();
  TextMode textMode_ = TextMode::Fill;
  std::vector<double> alphaStack_;
  double alpha_ = 1;
};

// An offscreen picture of `size` points at `scale` pixels per point (transparent at first).
class BitmapContext {
 public:
  BitmapContext(Size size, double scale);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;
  DrawingContext& context() { return *ctx_; }
  // A snapshot of what was drawn so far (a copy; drawing may go on).
  std::shared_ptr<Image> image() const;
  // The picture itself, without a copy; the context starts over on a fresh transparent surface.
  std::shared_ptr<Image> takeImage();
  // Makes the whole picture transparent again (reusing the surface).
  void clear();

 private:
  void start();
  Size size_;
  double scale_;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<DrawingContext> ctx_;
};

}  // namespace platform
