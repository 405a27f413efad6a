/*
 * Formats geometry values as braced text for tests and logs. Numbers go through FormatDouble with
 * 'g' and 10, a Rect nests its origin and size as "{{x, y}, {w, h}}", and EdgeInsets lists top,
 * left, bottom, right in that order.
 */
#include "Platform/graphics/geometry.h"

#include <initializer_list>

#include "Platform/base/format.h"

namespace platform {

namespace {
std::string Num(double v) { return FormatDouble(v, 'g', 10); }
// "{a, b, ...}": appended piece by piece (GCC 12's -Wrestrict misreads "{" + std::string&&).
std::string Braced(std::initializer_list<std::string> parts) {
  std::string out(1, '{');
  bool first = true;
  for (const auto& part : parts) {
    // The separator goes only between parts, so a single part gives "{a}" and no parts gives "{}".
    if (!first) out.append(", ");
    out.append(part);
    first = false;
  }
  out.push_back('}');
  return out;
}
}  // namespace

std::string ToString(const Point& p) { return Braced({Num(p.x), Num(p.y)}); }
std::string ToString(const Size& s) { return Braced({Num(s.width), Num(s.height)}); }
std::string ToString(const Rect& r) { return Braced({ToString(r.origin), ToString(r.size)}); }
std::string ToString(const EdgeInsets& e) {
  return Braced({Num(e.top), Num(e.left), Num(e.bottom), Num(e.right)});
}

}  // namespace platform
