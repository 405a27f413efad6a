// Tone-curve files (".acv"), read, turned into the channel tables and written back.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Platform/graphics/tone_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto curve = platform::ToneCurve::parse(std::vector<std::uint8_t>(bytes, bytes + size));
  if (!curve) return 0;
  std::uint8_t r = 10, g = 128, b = 250;
  curve->apply(r, g, b);
  // What was read is written as a file that reads back to the same curves.
  auto again = platform::ToneCurve::parse(curve->encode());
  if (!again || again->composite() != curve->composite() || again->red() != curve->red() ||
      again->green() != curve->green() || again->blue() != curve->blue()) {
    std::fprintf(stderr, "broken: a written curve file does not read back the same\n");
    __builtin_trap();
  }
  return 0;
}
