/*
 * Formats a Color as uppercase hex, clamping each component to 0..1 and rounding to 0..255, so 0.5
 * gives 128, "80".
 */
#include "Platform/graphics/color.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::string Color::toHex() const {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "#";
  for (double c : {r, g, b, a}) {
    int v = static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

}  // namespace platform
