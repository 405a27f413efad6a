/*
 * Encodes UTF-16 code units and single code points as UTF-8. Utf16ToUtf8 pairs surrogates, using
 * the header's inline helpers, and hands each resulting code point to AppendUtf8, which writes one
 * to four bytes depending on its range.
 */
#include "Platform/foundation/utf16.h"

namespace platform {

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // The replacement comes before the length is chosen, so a lone surrogate or an out-of-range
  // value always becomes the three bytes of U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  // One byte per unit is only a lower bound; units at or above 0x80 need two or three bytes.
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t u = units[i];
    // Only a high unit directly followed by a low unit is joined: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, which is four bytes. A lone low unit, or a high unit at the end,
    // reaches AppendUtf8 unpaired and becomes U+FFFD.
    if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out, JoinSurrogates(u, units[i + 1]));
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace platform
