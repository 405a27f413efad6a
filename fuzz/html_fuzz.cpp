// Web pages: bounded, parsed, laid out, drawn, and asked for links and fragments, as the in-app
// browser does with a page it fetched.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/html_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(bytes), size);
  std::string text = platform::HtmlTextFromBytes(raw, "");
  platform::HtmlLimits limits;
  limits.maxBytes = 64u << 10;
  limits.maxDepth = 40;
  limits.maxElements = 2000;
  std::string bounded = platform::BoundHtml(text, limits);
  if (!g_utf8_validate(bounded.data(), static_cast<gssize>(bounded.size()), nullptr) ||
      bounded.size() > limits.maxBytes * 3) {
    std::fprintf(stderr, "broken: bounded text is not valid UTF-8 within its size\n");
    __builtin_trap();
  }
  auto doc = platform::HtmlDocument::parse(text, "https://www.tavri.test/web/faq", limits);
  doc->layout(320, 480);
  platform::BitmapContext bc({64, 64}, 1);
  doc->draw(bc.context(), {0, 0, 320, 480});
  // A band lower down leaves out the parts of the page above and below it.
  doc->draw(bc.context(), {0, 300, 320, 200});
  for (double y : {5.0, 40.0, 200.0}) (void)doc->linkAt({20, y});
  (void)doc->fragmentTop("top");
  return 0;
}
