#pragma once
// Text layout shared by drawing and measurement: the font, alignment and line breaking of a block
// of UTF-8 text, laid out with pango.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// Attributes of a run of text (and of bar titles). Absent values come from the base style.
struct TextAttributes {
  std::optional<Color> foregroundColor;
  std::optional<Font> font;
  std::optional<Color> shadowColor;
  std::optional<Color> backgroundColor;
  bool underline = false;
  // A link target ("http://...") carried by the run.
  std::optional<std::string> link;
  bool operator==(const TextAttributes&) const = default;
};

// Text with attributes over ranges counted in UTF-16 units (as the phone counts them).
class AttributedString {
 public:
  struct Run {
    std::size_t location = 0;
    std::size_t length = 0;
    TextAttributes attributes;
  };
  AttributedString() = default;
  explicit AttributedString(std::string text, TextAttributes whole = {});

  const std::string& string() const { return text_; }
  std::size_t length() const;  // UTF-16 units
  // Later runs win where they overlap earlier ones (field by field).
  void addAttributes(const TextAttributes& a, std::size_t location, std::size_t length);
  const std::vector<Run>& runs() const { return runs_; }
  // The merged attributes at a UTF-16 index.
  TextAttributes attributesAt(std::size_t index) const;
  bool operator==(const AttributedString&) const = default;

 private:
  std::string text_;
  std::vector<Run> runs_;
};

// UTF-16 length of UTF-8 text, and the byte offset of a UTF-16 index (clamped to the end).
std::size_t Utf16Length(const std::string& text);
std::size_t ByteOffsetOfUtf16(const std::string& text, std::size_t index);
std::size_t Utf16OffsetOfByte(const std::string& text, std::size_t byteOffset);

// The byte offsets at which a caret may stand in UTF-8 text, in order, its start and end
// included: the boundaries of the characters the user sees (a letter with its combining accents,
// an emoji with its skin tone or joined emoji, a flag).
std::vector<std::size_t> CursorPositions(const std::string& text);
// Where a caret may stand before and after byte offset `at` of UTF-8 text, as the keyboard's
// arrows and delete key move over it: a letter with its combining accents, an emoji with its skin
// tone or joined emoji, and a flag are each one character there.
std::size_t PreviousCursorPosition(const std::string& text, std::size_t at);
std::size_t NextCursorPosition(const std::string& text, std::size_t at);

// The size the text takes when laid out at most `maxWidth` wide (<= 0: no limit), honouring the
// style's line count and line breaking. Widths and heights are rounded up to whole points.
Size MeasureText(const std::string& text, const TextStyle& style, double maxWidth);
Size MeasureText(const AttributedString& text, const TextStyle& style, double maxWidth);
// The UTF-16 index of the character under `p` (relative to the text's top-left corner) when the
// text is laid out as drawn in a rectangle `maxWidth` wide; nullopt outside the text.
std::optional<std::size_t> CharacterIndexAtPoint(const std::string& text, const TextStyle& style,
                                                 double maxWidth, const Point& p);
// The caret position nearest to `p` (relative to the text's top-left corner) when the text is
// laid out as drawn in a rectangle `maxWidth` wide: the UTF-16 index of the edge of the character
// under `p` that lies nearer, the characters being those the user sees (an accented letter, an
// emoji with its skin tone, a flag). A point beside a line or beyond the text takes the nearest
// place on it; an empty text gives 0.
std::size_t CaretIndexAtPoint(const std::string& text, const TextStyle& style, double maxWidth,
                              const Point& p);
// Where the caret stands before the character at UTF-16 index `index` (the text's end beyond it)
// when the text is laid out as drawn in a rectangle `maxWidth` wide: a zero-width rectangle one
// line high, relative to the text's top-left corner. An empty text has its caret where the first
// character would go.
Rect CaretRectAtIndex(const std::string& text, const TextStyle& style, double maxWidth,
                      std::size_t index);

// Readies text drawing for the calling thread on a thread of its own while the caller goes on
// (opening a window, say): the system's font configuration is read, and each sample is laid out
// and drawn at `scale` pixels a point, which matches and opens its fonts and draws its glyphs.
// The first text laid out afterwards on the calling thread waits for what is left, then uses the
// fonts made ready. Texts look the same with or without it; a second call while one is under way
// does nothing.
struct TextSample {
  std::string text;
  Font font;
};
void PrepareTextDrawing(std::vector<TextSample> samples, double scale);

}  // namespace platform
