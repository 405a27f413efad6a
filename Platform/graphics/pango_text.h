#pragma once
// Internal to the graphics code: pango layouts for a text style.
#include <pango/pangocairo.h>

#include <string>

#include "Platform/graphics/text.h"

namespace platform {

struct TextLayout {
  PangoLayout* layout = nullptr;
  // Set when the layout has no width of its own (one unwrapped line): the caller aligns it.
  bool alignManually = false;
  ~TextLayout() {
    if (layout) g_object_unref(layout);
  }
};

PangoFontDescription* NewFontDescription(const Font& font);
// A layout of `text` for `cr` (its font options), `maxWidth` <= 0 meaning no limit.
void MakeTextLayout(TextLayout& out, cairo_t* cr, const std::string& text, const TextStyle& style,
                    double maxWidth);
// The same with the runs' attributes over the base style.
void MakeTextLayout(TextLayout& out, cairo_t* cr, const AttributedString& text,
                    const TextStyle& style, double maxWidth);
// Logical size of a layout in points.
Size LayoutSize(PangoLayout* layout);

}  // namespace platform
