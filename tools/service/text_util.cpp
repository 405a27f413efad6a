/*
 * Locale-free text helpers: number parsing delegated to the platform, percent-decoding and query
 * splitting, with QueryParams built from RawQueryPieces and PercentDecode, the wall clock and its
 * UTC text, and HTML escaping. No state is shared apart from the formatter that UtcTimeText builds
 * once.
 */
#include "text_util.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Platform/base/date.h"
#include "Platform/base/format.h"

namespace service {

std::optional<double> ParseNumber(const std::string& text) {
  auto v = platform::ParseDouble(text);
  // Infinities and NaN that the platform parser accepts are refused, so callers only see finite
  // values.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::int64_t> ParseInteger(const std::string& text) {
  return platform::ParseInt(text);
}

std::string PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after '%': "%4" at the end or "%zz" is copied as is, while
    // "%41" becomes 'A' and both hex digits are skipped.
    if (text[i] == '%' && i + 2 < text.size()) {
      int h = hex(text[i + 1]), l = hex(text[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> RawQueryPieces(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  // The <= lets the text after a final '&' be read; an empty query yields nothing, and "a&&b=1"
  // gives (a, "") and (b, 1).
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(start, amp - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(std::string(piece), std::string());
      } else {
        out.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
      }
    }
    start = amp + 1;
  }
  return out;
}

std::map<std::string, std::string> QueryParams(std::string_view query) {
  std::map<std::string, std::string> out;
  // Pieces are decoded after splitting, so an encoded %26 or %3D cannot cut a piece; assignment
  // makes the last duplicate key win.
  for (auto& [k, v] : RawQueryPieces(query)) out[PercentDecode(k)] = PercentDecode(v);
  return out;
}

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string UtcTimeText(double seconds) {
  // Built on the first call; a function-local static is initialised only once, even across
  // threads.
  static const platform::DateFormatter kFormat("yyyy-MM-dd HH:mm:ss.S", platform::TimeZone::utc());
  return kFormat.stringFromDate(seconds);
}

std::string HtmlEscape(const std::string& s, bool apostrophes) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // Without apostrophes a single quote falls through to the default case and is copied
        // unchanged.
        if (apostrophes) {
          out += "&#39;";
          break;
        }
        [[fallthrough]];
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace service
