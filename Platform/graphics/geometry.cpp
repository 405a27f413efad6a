#include "Platform/graphics/geometry.h"

#include "Platform/base/format.h"

namespace platform {

namespace {
std::string Num(double v) { return FormatDouble(v, 'g', 10); }
}  // namespace

std::string ToString(const Point& p) { return "{" + Num(p.x) + ", " + Num(p.y) + "}"; }
std::string ToString(const Size& s) { return "{" + Num(s.width) + ", " + Num(s.height) + "}"; }
std::string ToString(const Rect& r) {
  return "{" + ToString(r.origin) + ", " + ToString(r.size) + "}";
}
std::string ToString(const EdgeInsets& e) {
  return "{" + Num(e.top) + ", " + Num(e.left) + ", " + Num(e.bottom) + ", " + Num(e.right) + "}";
}

}  // namespace platform
