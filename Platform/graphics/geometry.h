/*
 * Value types for 2-D geometry in doubles. Rect pairs an origin with a size that may be negative,
 * and its minX..maxY accessors put the edges in order, so containment, intersection and union work
 * whichever way a rectangle was written. EdgeInsets shrinks a Rect from each side through
 * Rect::inset. AffineTransform stores a 2x3 matrix: concat composes two transforms and apply maps
 * a Point.
 */
#pragma once
// Points, sizes, rectangles and insets in points (the screen's logical unit), plus affine
// transforms.
#include <algorithm>
#include <cmath>
#include <string>

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  constexpr Point() = default;
  constexpr Point(double x_, double y_) : x(x_), y(y_) {}
  // Defaulted equality compares members exactly, with no tolerance, so 0.1 + 0.2 and 0.3 are
  // different coordinates.
  bool operator==(const Point&) const = default;
  Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  double width = 0;
  double height = 0;
  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  bool operator==(const Size&) const = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  constexpr EdgeInsets() = default;
  constexpr EdgeInsets(double t, double l, double b, double r)
      : top(t), left(l), bottom(b), right(r) {}
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  constexpr Rect() = default;
  constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  bool operator==(const Rect&) const = default;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // Edges of the rectangle standardized to a positive size.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  // Midpoints come straight from origin and size, so they also hold for a negative width: Rect(10,
  // 0, -4, 1) has minX 6, maxX 10 and midX 8.
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  // A negative width or height counts as empty here even though the edge accessors accept it, so
  // unionWith skips such a rectangle.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open: the right and bottom edges are outside.
  bool contains(const Point& p) const {
    // Rect(0, 0, 10, 10) contains (0, 0) and (9.9, 5) but not (10, 5).
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool contains(const Rect& r) const {
    // Closed comparisons: a rectangle contains itself and any rectangle lying along its edges.
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
  }
  bool intersects(const Rect& r) const {
    // Strict comparisons: Rect(0, 0, 10, 10) and Rect(10, 0, 5, 5) share an edge but do not
    // intersect.
    return r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() && minY() < r.maxY();
  }
  // The overlap, or an empty rectangle at the origin when there is none.
  Rect intersection(const Rect& r) const {
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // Rectangles that only touch produce the default Rect, with zero origin and zero size.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  Rect unionWith(const Rect& r) const {
    // An empty side is ignored wherever it lies, so the union of an empty rectangle at (100, 100)
    // with r is r itself.
    if (isEmpty()) return r;
    if (r.isEmpty()) return *this;
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  Rect offsetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width, size.height};
  }
  Rect insetBy(double dx, double dy) const {
    // Positive amounts shrink the rectangle from both sides and negative ones grow it: (0, 0, 10,
    // 10).insetBy(2, 3) gives (2, 3, 6, 4). Insetting by more than half the size leaves a negative
    // size.
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  Rect inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
            size.height - e.top - e.bottom};
  }
  Rect integral() const {
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    // The smallest whole-number rectangle that covers this one: (0.5, 0.2, 1, 1) spans 0.5..1.5
    // and 0.2..1.2, so it becomes (0, 0, 2, 2).
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
  }
};

// a b 0 / c d 0 / tx ty 1, applied as x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  // The defaults are the identity matrix.
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const AffineTransform&) const = default;
  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotation(double radians) {
    double s = std::sin(radians), co = std::cos(radians);
    // Maps (1, 0) to (cos, sin), so rotation(pi/2) sends (1, 0) to about (0, 1).
    return {co, s, -s, co, 0, 0};
  }
  // The comparison is exact: rotation(0) is the identity, but rotation(2 * pi) is not, because its
  // sine is only close to zero.
  bool isIdentity() const { return *this == AffineTransform{}; }
  // this, then `o`.
  AffineTransform concat(const AffineTransform& o) const {
    // translation(1, 0).concat(scale(2, 2)) moves a point first and then scales it, so (0, 0) maps
    // to (2, 0).
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
  }
  Point apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

inline Rect RectMake(double x, double y, double w, double h) { return {x, y, w, h}; }
// The arguments run top, left, bottom, right, the same order as the constructor.
inline EdgeInsets EdgeInsetsMake(double t, double l, double b, double r) { return {t, l, b, r}; }

// "{{x, y}, {w, h}}" and friends, for logs and test messages (locale independent).
std::string ToString(const Point& p);
std::string ToString(const Size& s);
std::string ToString(const Rect& r);
std::string ToString(const EdgeInsets& e);

}  // namespace platform
