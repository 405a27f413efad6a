// Pictures as they arrive from the network (faces, post photos): PNG or JPEG bytes decoded, and
// a decoded picture drawn scaled into a small canvas as a thumbnail would be.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string error;
  auto image = platform::Image::decode(std::vector<std::uint8_t>(bytes, bytes + size), 2, &error);
  if (!image) {
    if (error.empty()) {
      std::fprintf(stderr, "broken: a picture that did not decode gave no reason\n");
      __builtin_trap();
    }
    return 0;
  }
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(canvas);
  {
    platform::DrawingContext ctx(cr);
    ctx.drawImage(*image, platform::Rect{0, 0, 16, 16});
  }
  cairo_destroy(cr);
  cairo_surface_destroy(canvas);
  return 0;
}
