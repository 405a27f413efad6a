#pragma once
// Text layout shared by drawing and measurement: the font, alignment and line breaking of a block
// of UTF-8 text, laid out with pango.
#include <string>

#include "Platform/graphics/color.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/geometry.h"

namespace platform {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode {
  WordWrap,
  CharWrap,
  Clip,
  TruncateHead,
  TruncateTail,
  TruncateMiddle,
};

struct TextStyle {
  Font font = Font::systemFont(kLabelFontSize);
  Color color = Color::black();
  TextAlignment alignment = TextAlignment::Left;
  LineBreakMode lineBreak = LineBreakMode::WordWrap;
  // 0: as many lines as the text needs.
  int numberOfLines = 1;
};

// The size the text takes when laid out at most `maxWidth` wide (<= 0: no limit), honouring the
// style's line count and line breaking. Widths and heights are rounded up to whole points.
Size MeasureText(const std::string& text, const TextStyle& style, double maxWidth);

}  // namespace platform
