#pragma once
// Fonts as values: a family, a size in points and a weight. Text fonts are DejaVu Sans with
// IPAGothic for Japanese; the icon font is Font Awesome 4.7, whose glyphs are named "fa-check" etc.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct Font {
  enum class Family { System, Icon };
  Family family = Family::System;
  double pointSize = 17;
  bool bold = false;
  bool italic = false;

  bool operator==(const Font&) const = default;

  static Font systemFont(double size) { return {Family::System, size, false, false}; }
  static Font boldSystemFont(double size) { return {Family::System, size, true, false}; }
  static Font italicSystemFont(double size) { return {Family::System, size, false, true}; }
  // Font Awesome 4.7.
  static Font iconFont(double size) { return {Family::Icon, size, false, false}; }
  // A named font of a nib or a caller ("FontAwesome", "HelveticaNeue-Bold", ...) mapped onto the
  // fonts this machine has: names holding "Awesome" give the icon font, "Bold" a bold text font.
  static Font named(const std::string& name, double size);

  Font withSize(double size) const {
    Font f = *this;
    f.pointSize = size;
    return f;
  }
  bool isIcon() const { return family == Family::Icon; }
  // The fontconfig family list used for drawing ("DejaVu Sans,IPAGothic" or "FontAwesome").
  std::string familyList() const;
  // Ascent + descent + line gap, in points.
  double lineHeight() const;
};

// Standard sizes of the phone's controls.
constexpr double kSystemFontSize = 14;
constexpr double kLabelFontSize = 17;
constexpr double kButtonFontSize = 15;
constexpr double kSmallSystemFontSize = 12;

// The code point of an icon glyph by its name ("fa-check" -> U+F00C); nullopt for an unknown name.
std::optional<char32_t> IconCodePoint(const std::string& name);
// The same as UTF-8 text, ready to be a label's or button's title; empty for an unknown name.
std::string IconGlyph(const std::string& name);
// UTF-8 of one code point.
std::string Utf8FromCodePoint(char32_t cp);

}  // namespace platform
