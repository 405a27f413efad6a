/*
 * Reads strings tables and fills format placeholders. ParseStringsTable turns the bytes into
 * UTF-8, then a single-pass Parser reads "key = value;" pairs or bare "key;" entries, skipping
 * white space and both comment styles. The first syntax error stops parsing and is reported with
 * its line, and entries read before it stay in the result. FormatPlaceholders substitutes %@ and
 * %d from arguments in order; PlaceholdersOf lists those a text uses.
 */
#include "Platform/foundation/localized_strings.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "Platform/foundation/bundle.h"
#include "Platform/foundation/utf16.h"

namespace platform {
namespace {

// UTF-16 with a byte-order mark becomes UTF-8; a UTF-8 byte-order mark is dropped.
std::string ToUtf8(std::string_view data) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  if (data.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    return std::string(data.substr(3));
  bool le = data.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  bool be = data.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  if (!le && !be) return std::string(data);
  std::vector<std::uint16_t> units;
  // An odd trailing byte is dropped because each unit needs two bytes: 7 bytes with a mark give 2
  // units.
  for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<std::uint16_t>(le ? (byte(i) | (byte(i + 1) << 8))
                                                  : ((byte(i) << 8) | byte(i + 1))));
  }
  return Utf16ToUtf8(units);
}

class Parser {
 public:
  explicit Parser(std::string text) : s_(std::move(text)) {}

  StringsParseResult run() {
    StringsParseResult result;
    for (;;) {
      if (!skipSpace()) return failWith(result);
      if (pos_ >= s_.size()) return result;
      auto key = token();
      if (!key) return failWith(result);
      if (!skipSpace()) return failWith(result);
      std::string value;
      // A bare key followed by ';' maps to itself: "OK"; gives OK -> OK.
      if (peek() == ';') {
        value = *key;
      } else if (peek() == '=') {
        ++pos_;
        if (!skipSpace()) return failWith(result);
        auto v = token();
        if (!v) return failWith(result);
        value = std::move(*v);
        if (!skipSpace()) return failWith(result);
        if (peek() != ';') {
          error_ = "expected ';' after the value of \"" + *key + "\"";
          return failWith(result);
        }
      } else {
        error_ = "expected '=' or ';' after \"" + *key + "\"";
        return failWith(result);
      }
      ++pos_;  // ';'
      // A later duplicate key overwrites the earlier value.
      result.entries[*key] = std::move(value);
    }
  }

 private:
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  int line() const { return lineAt(pos_); }
  int lineAt(std::size_t at) const {
    int n = 1;
    for (std::size_t i = 0; i < at && i < s_.size(); ++i)
      if (s_[i] == '\n') ++n;
    return n;
  }

  // A line saved by the failing step (unterminated comment or text) wins over the current
  // position, which for an unterminated text is already at the end.
  StringsParseResult& failWith(StringsParseResult& r) {
    r.error = error_.empty() ? "unexpected text" : error_;
    r.errorLine = errorLine_ ? errorLine_ : line();
    return r;
  }

  // Skips white space and comments; false on an unterminated block comment.
  bool skipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        std::size_t start = pos_;
        std::size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string::npos) {
          pos_ = start;
          errorLine_ = line();
          error_ = "unterminated comment";
          return false;
        }
        pos_ = end + 2;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        std::size_t end = s_.find('\n', pos_);
        pos_ = end == std::string::npos ? s_.size() : end + 1;
      } else {
        break;
      }
    }
    return true;
  }

  // Characters allowed in unquoted keys and values; every byte of 0x80 and above is allowed, so
  // UTF-8 text needs no quotes.
  static bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '+' ||
           c == '-' || c == '/' || c == ':' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
  }

  std::optional<std::string> token() {
    if (pos_ >= s_.size()) {
      error_ = "unexpected end of the table";
      return std::nullopt;
    }
    if (peek() == '"') return quoted();
    std::size_t start = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
    if (pos_ == start) {
      error_ = std::string("unexpected character '") + s_[pos_] + "'";
      return std::nullopt;
    }
    return s_.substr(start, pos_ - start);
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // \Uxxxx: up to four hex digits.
  std::uint32_t hexUnit() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4 && pos_ < s_.size() && HexValue(s_[pos_]) >= 0; ++i, ++pos_)
      u = u * 16 + static_cast<std::uint32_t>(HexValue(s_[pos_]));
    return u;
  }

  std::optional<std::string> quoted() {
    const std::size_t start = pos_;
    ++pos_;  // opening quote
    std::string out;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character ends the loop and is reported as an unterminated text.
      if (pos_ >= s_.size()) break;
      char e = s_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case 'U':
        case 'u': {
          std::uint32_t u = hexUnit();
          if (IsHighSurrogate(u) && pos_ + 1 < s_.size() && s_[pos_] == '\\' &&
              (s_[pos_ + 1] == 'U' || s_[pos_ + 1] == 'u')) {
            std::size_t save = pos_;
            pos_ += 2;
            std::uint32_t low = hexUnit();
            if (IsLowSurrogate(low)) {
              AppendUtf8(out, JoinSurrogates(u, low));
              break;
            }
            pos_ = save;
          }
          AppendUtf8(out, u);
          break;
        }
        default:
          // Up to three octal digits: \101 gives 65, and at most 511 is appended as a code point.
          if (e >= '0' && e <= '7') {
            std::uint32_t v = static_cast<std::uint32_t>(e - '0');
            for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i)
              v = v * 8 + static_cast<std::uint32_t>(s_[pos_++] - '0');
            AppendUtf8(out, v);
          } else {
            out += e;  // \" \\ \' and any other character stand for themselves
          }
      }
    }
    errorLine_ = lineAt(start);
    error_ = "unterminated text";
    return std::nullopt;
  }

  std::string s_;
  std::size_t pos_ = 0;
  std::string error_;
  int errorLine_ = 0;
};

}  // namespace

StringsParseResult ParseStringsTable(std::string_view data) { return Parser(ToUtf8(data)).run(); }

std::string LocalizedString(const std::string& key) { return Bundle::main()->localizedString(key); }

namespace {

// Doubles use %g, so 2.50 prints 2.5; an argument holding none of these kinds prints (null).
std::string ArgText(const FormatArg& a) {
  if (const auto* t = std::get_if<std::string>(&a.v)) return *t;
  if (const auto* i = std::get_if<std::int64_t>(&a.v)) return std::to_string(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&a.v)) return std::to_string(*u);
  if (const auto* d = std::get_if<double>(&a.v)) return Format("%g", {*d});
  return "(null)";
}

// Doubles are truncated (-2.7 gives "-2"), text goes through ParseInt, and anything unparsable
// gives "0".
std::string ArgInteger(const FormatArg& a) {
  if (const auto* i = std::get_if<std::int64_t>(&a.v)) return std::to_string(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&a.v)) return std::to_string(*u);
  if (const auto* d = std::get_if<double>(&a.v)) return Format("%.0f", {std::trunc(*d)});
  if (const auto* t = std::get_if<std::string>(&a.v)) {
    if (auto n = ParseInt(*t)) return std::to_string(*n);
  }
  return "0";
}

}  // namespace

// Only %@, %d and %% are replaced; other % sequences are copied unchanged. Placeholders past the
// last argument are dropped: "%d of %d" with 3 gives "3 of ".
std::string FormatPlaceholders(const std::string& text, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char n = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c != '%' || (n != '@' && n != 'd' && n != '%')) {
      out += c;
      continue;
    }
    ++i;
    if (n == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += n == '@' ? ArgText(args[next]) : ArgInteger(args[next]);
      ++next;
    }
  }
  return out;
}

// %% is skipped as a pair, so "%%d" yields nothing, and a trailing % is ignored.
std::vector<std::string> PlaceholdersOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    const char n = text[i + 1];
    if (n == '@' || n == 'd') out.push_back(std::string("%") + n);
    if (n == '@' || n == 'd' || n == '%') ++i;
  }
  return out;
}

}  // namespace platform
