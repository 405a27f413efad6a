/*
 * Maps font names onto the two families this machine draws with, and resolves icon glyph names to
 * code points. IconTable reads the icon font's less variables file once, under std::call_once,
 * into a name-to-code-point map shared by every later lookup. IconCodePoint and IconGlyph read
 * that map, and Utf8FromCodePoint encodes the result. If the file is missing, this is logged once
 * and the map stays empty, so every name is then unknown.
 */
#include "Platform/graphics/font.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Platform/base/log.h"
#include "Platform/graphics/text.h"

namespace platform {

namespace {

// The icon font's name table: "@fa-var-check: "\f00c";" lines of the package's less sources.
constexpr const char* kIconNameTable = "/usr/share/fonts-font-awesome/less/variables.less";

const std::map<std::string, char32_t>& IconTable() {
  static std::map<std::string, char32_t> table;
  static std::once_flag once;
  std::call_once(once, [] {
    std::ifstream in(kIconNameTable);
    if (!in) {
      Log(std::string("Icon font names not found at ") + kIconNameTable);
      return;
    }
    std::string line;
    const std::string prefix = "@fa-var-";
    while (std::getline(in, line)) {
      auto p = line.find(prefix);
      if (p == std::string::npos) continue;
      auto colon = line.find(':', p);
      // The opening quote and backslash are searched for after the colon; lines lacking either one
      // are skipped.
      auto slash = line.find("\"\\", colon == std::string::npos ? p : colon);
      if (colon == std::string::npos || slash == std::string::npos) continue;
      std::string name = "fa-" + line.substr(p + prefix.size(), colon - p - prefix.size());
      auto end = line.find('"', slash + 2);
      if (end == std::string::npos) continue;
      std::string hex = line.substr(slash + 2, end - slash - 2);
      char32_t cp = 0;
      // For example, the line `@fa-var-check: "\f00c";` gives the name "fa-check" and the digits
      // "f00c", which are read as 0xF00C. An empty digit string, more than six digits or any
      // non-hex character drops the line.
      bool ok = !hex.empty() && hex.size() <= 6;
      for (char c : hex) {
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (v < 0) {
          ok = false;
          break;
        }
        cp = cp * 16 + char32_t(v);
      }
      // When a name appears more than once, the last line for it wins.
      if (ok) table[name] = cp;
    }
  });
  return table;
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

Font Font::named(const std::string& name, double size) {
  // "Awesome" is checked first, so "FontAwesome-Bold" gives the plain icon font, never a bold text
  // font.
  if (Contains(name, "Awesome") || Contains(name, "awesome")) return iconFont(size);
  Font f = systemFont(size);
  if (Contains(name, "Bold") || Contains(name, "Heavy") || Contains(name, "Black") ||
      Contains(name, "W6") || Contains(name, "W3-Bold"))
    f.bold = true;
  if (Contains(name, "Italic") || Contains(name, "Oblique")) f.italic = true;
  return f;
}

std::string Font::familyList() const {
  return family == Family::Icon ? "FontAwesome" : "DejaVu Sans,IPAGothic";
}

double Font::lineHeight() const {
  TextStyle s;
  s.font = *this;
  // Measures the text "Ag", laid out in this font, and uses its height, so both a tall letter and
  // a descender are covered.
  return MeasureText("Ag", s, 0).height;
}

std::optional<char32_t> IconCodePoint(const std::string& name) {
  const auto& t = IconTable();
  auto it = t.find(name);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

std::string Utf8FromCodePoint(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string IconGlyph(const std::string& name) {
  auto cp = IconCodePoint(name);
  // An unknown name gives an empty string, not a replacement glyph.
  return cp ? Utf8FromCodePoint(*cp) : std::string();
}

}  // namespace platform
