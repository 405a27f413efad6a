/*
 * Implements a printf-style formatter over a vector of tagged arguments, plus number parsing that
 * does not depend on the locale. Format scans the format text once. For each '%' it reads an
 * optional "n$" position, flags, width, precision and length letters into a Spec, takes the
 * argument and dispatches on the conversion letter. The As* helpers coerce any argument kind to
 * what the conversion needs, FormatUnsigned and FormatFloat build the digits with std::to_chars,
 * and Pad applies the width last. ParseInt and ParseDouble back the text-to-number coercion, so
 * "%d" with the text "42" prints 42.
 */
#include "Platform/base/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

// Flags, width and precision of one directive; -1 in width or precision means none was given.
struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int precision = -1;
};

// The body comes back unchanged when there is no width or it is already wide enough. The '-' flag
// wins over '0'. Zero fill applies only to numeric bodies and goes after a leading sign or "0x",
// so "-42" with width 6 gives "-00042".
std::string Pad(std::string body, const Spec& s, bool numeric) {
  if (s.width < 0 || static_cast<int>(body.size()) >= s.width) return body;
  std::size_t fill = static_cast<std::size_t>(s.width) - body.size();
  if (s.left) return body + std::string(fill, ' ');
  if (s.zero && numeric) {
    std::size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    if (body.size() > signEnd + 1 && body[signEnd] == '0' && (body[signEnd + 1] == 'x' || body[signEnd + 1] == 'X'))
      signEnd += 2;
    return body.substr(0, signEnd) + std::string(fill, '0') + body.substr(signEnd);
  }
  return std::string(fill, ' ') + body;
}

// A minus always wins; otherwise '+' wins over ' '.
std::string Sign(bool negative, const Spec& s) {
  if (negative) return "-";
  if (s.plus) return "+";
  if (s.space) return " ";
  return "";
}

// 72 bytes hold the longest case, 64 binary digits; to_chars writes lowercase letters, which are
// raised for 'X'.
std::string FormatUnsigned(std::uint64_t v, int base, bool upper) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string out(buf, r.ptr);
  if (upper)
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The absolute value is formatted and the sign comes from signbit, so -0.0 prints "-0.000000"; NaN
// never gets a minus. Zero fill is used only for finite values, so "inf" is padded with spaces.
std::string FormatFloat(double v, char conv, const Spec& s) {
  bool negative = std::signbit(v);
  double a = std::fabs(v);
  std::string body;
  bool upper = conv == 'F' || conv == 'E' || conv == 'G';
  if (std::isnan(v)) {
    body = upper ? "NAN" : "nan";
  } else if (std::isinf(v)) {
    body = upper ? "INF" : "inf";
  } else {
    int prec = s.precision < 0 ? 6 : s.precision;
    char buf[512];
    std::to_chars_result r{};
    switch (conv) {
      case 'f':
      case 'F':
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, prec);
        break;
      case 'e':
      case 'E':
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, prec);
        break;
      default:
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, prec == 0 ? 1 : prec);
        break;
    }
    // Fixed notation of a huge value with a large precision can overflow the 512-byte buffer
    // (1e300 with precision 400 needs over 700 characters), so it falls back to scientific with 17
    // digits.
    if (r.ec != std::errc()) {
      r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 17);
    }
    body.assign(buf, r.ptr);
    if (upper)
      for (auto& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // '#' adds a trailing point only for f/F, so "%#.0f" of 3 gives "3.".
    if (s.alt && body.find('.') == std::string::npos && (conv == 'f' || conv == 'F')) body += '.';
  }
  return Pad(Sign(negative && !(std::isnan(v)), s) + body, s, std::isfinite(v));
}

// Unsigned values keep their bit pattern, so "%x" of the largest uint64 prints sixteen f's. Finite
// doubles are truncated, while NaN and infinities give 0. Text goes through ParseInt, giving 0
// when it is not a number. False only for an absent argument.
bool AsInt(const FormatArg& a, std::int64_t& out) {
  if (auto p = std::get_if<std::int64_t>(&a.v)) {
    out = *p;
    return true;
  }
  if (auto p = std::get_if<std::uint64_t>(&a.v)) {
    out = static_cast<std::int64_t>(*p);
    return true;
  }
  if (auto p = std::get_if<double>(&a.v)) {
    out = std::isfinite(*p) ? static_cast<std::int64_t>(*p) : 0;
    return true;
  }
  if (auto p = std::get_if<std::string>(&a.v)) {
    out = ParseInt(*p).value_or(0);
    return true;
  }
  out = 0;
  return false;
}

// An absent argument or text that is not a number gives 0.
double AsDouble(const FormatArg& a) {
  if (auto p = std::get_if<double>(&a.v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&a.v)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::uint64_t>(&a.v)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::string>(&a.v)) return ParseDouble(*p).value_or(0);
  return 0;
}

// Absent gives "(null)"; a double is printed as "%g" with no flags, so 0.5 gives "0.5".
std::string AsText(const FormatArg& a) {
  if (std::holds_alternative<std::monostate>(a.v)) return "(null)";
  if (auto p = std::get_if<std::string>(&a.v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&a.v)) return std::to_string(*p);
  if (auto p = std::get_if<std::uint64_t>(&a.v)) return std::to_string(*p);
  Spec s;
  return FormatFloat(std::get<double>(a.v), 'g', s);
}

}  // namespace

std::string Format(const std::string& fmt, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(fmt.size() + 16);
  std::size_t next = 0;
  const std::size_t n = fmt.size();
  // Shared absent argument returned for any index past the end; the string case compares its
  // address to print nothing.
  static const FormatArg kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // Kept so that an unfinished or unknown directive can be copied as written.
    std::size_t start = i;
    ++i;
    // A lone '%' at the very end is written as is.
    if (i >= n) {
      out += '%';
      break;
    }
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    // Positional "%n$".
    int position = -1;
    {
      // Digits followed by '$' set a 1-based position, so "%2$s" takes args[1]. Without the '$',
      // the digits stay for the flags and width. "%0$" leaves position at -1, so the running
      // counter is used.
      std::size_t j = i;
      int num = 0;
      while (j < n && std::isdigit(static_cast<unsigned char>(fmt[j]))) num = num * 10 + (fmt[j++] - '0');
      if (j < n && j > i && fmt[j] == '$') {
        position = num - 1;
        i = j + 1;
      }
    }
    Spec s;
    // Flags may repeat in any order; an apostrophe is accepted and has no effect.
    for (; i < n; ++i) {
      char f = fmt[i];
      if (f == '-') s.left = true;
      else if (f == '+') s.plus = true;
      else if (f == ' ') s.space = true;
      else if (f == '0') s.zero = true;
      else if (f == '#') s.alt = true;
      else if (f == '\'') {
      } else break;
    }
    // The first take of a positional directive uses the position. Any later take in it, such as
    // the value after a '*' width, draws from the running counter.
    auto take = [&]() -> const FormatArg& {
      std::size_t idx = position >= 0 ? static_cast<std::size_t>(position) : next++;
      if (position >= 0) position = -2;  // a positional index is used once
      return idx < args.size() ? args[idx] : kMissing;
    };
    // A '*' width comes from an argument; a negative one means left-justify, so -5 gives a
    // left-aligned width of 5. It is capped at 4096 like digit widths.
    if (i < n && fmt[i] == '*') {
      std::int64_t w = 0;
      AsInt(take(), w);
      if (w < 0) {
        s.left = true;
        w = -w;
      }
      s.width = static_cast<int>(std::min<std::int64_t>(w, 4096));
      ++i;
    } else {
      // Starting at -1 keeps "no digits" distinct from a width of 0.
      int w = -1;
      while (i < n && std::isdigit(static_cast<unsigned char>(fmt[i]))) w = (w < 0 ? 0 : w) * 10 + (fmt[i++] - '0');
      if (w > 4096) w = 4096;
      s.width = w;
    }
    // A '.' with no digits means precision 0; a negative '*' precision means none. Both are capped
    // at 400.
    if (i < n && fmt[i] == '.') {
      ++i;
      if (i < n && fmt[i] == '*') {
        std::int64_t p = 0;
        AsInt(take(), p);
        s.precision = p < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(p, 400));
        ++i;
      } else {
        int p = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(fmt[i]))) p = p * 10 + (fmt[i++] - '0');
        s.precision = std::min(p, 400);
      }
    }
    // Only 'h' changes anything: one gives 16 bits and "hh" gives 8, and each further 'h' toggles
    // again. The other letters are skipped.
    int lengthBits = 64;
    while (i < n && (fmt[i] == 'l' || fmt[i] == 'h' || fmt[i] == 'q' || fmt[i] == 'z' ||
                     fmt[i] == 't' || fmt[i] == 'j' || fmt[i] == 'L')) {
      if (fmt[i] == 'h') lengthBits = lengthBits == 16 ? 8 : 16;
      ++i;
    }
    // Text ending before a conversion letter is copied from the '%' on.
    if (i >= n) {
      out.append(fmt, start, std::string::npos);
      break;
    }
    char conv = fmt[i];
    switch (conv) {
      case '@':
      case 's':
      case 'S': {
        const FormatArg& a = take();
        // An absent argument, as opposed to a null one, prints nothing, not even padding.
        if (&a == &kMissing) break;
        std::string text = AsText(a);
        // Precision truncates %s and %S but never %@.
        if (conv != '@' && s.precision >= 0 && static_cast<int>(text.size()) > s.precision) text.resize(s.precision);
        out += Pad(text, s, false);
        break;
      }
      case 'd':
      case 'i': {
        std::int64_t v = 0;
        AsInt(take(), v);
        // Narrowing keeps the low bits: "%hd" of 70000 prints 4464.
        if (lengthBits == 16) v = static_cast<std::int16_t>(v);
        if (lengthBits == 8) v = static_cast<std::int8_t>(v);
        // Negating in unsigned arithmetic covers INT64_MIN, giving the digits 9223372036854775808.
        std::uint64_t mag = v < 0 ? (0 - static_cast<std::uint64_t>(v)) : static_cast<std::uint64_t>(v);
        std::string digits = FormatUnsigned(mag, 10, false);
        // A precision pads the digits ("%.3d" of 7 gives "007") and then turns off the '0' flag.
        if (s.precision >= 0 && static_cast<int>(digits.size()) < s.precision)
          digits = std::string(s.precision - digits.size(), '0') + digits;
        if (s.precision >= 0) s.zero = false;
        out += Pad(Sign(v < 0, s) + digits, s, true);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        std::int64_t v = 0;
        AsInt(take(), v);
        // Negative values print their two's complement bits, so "%x" of -1 gives sixteen f's.
        std::uint64_t u = static_cast<std::uint64_t>(v);
        int base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        std::string digits = FormatUnsigned(u, base, conv == 'X');
        if (s.precision >= 0 && static_cast<int>(digits.size()) < s.precision)
          digits = std::string(s.precision - digits.size(), '0') + digits;
        // "0x" is added only for nonzero values. Octal gets a leading '0' only when the digits
        // lack one, so zeros from a precision already count.
        if (s.alt && u != 0 && base == 16) digits = (conv == 'X' ? "0X" : "0x") + digits;
        if (s.alt && base == 8 && digits[0] != '0') digits = "0" + digits;
        out += Pad(digits, s, true);
        break;
      }
      case 'c': {
        std::int64_t v = 0;
        AsInt(take(), v);
        // Only the low byte of the value is written.
        out += Pad(std::string(1, static_cast<char>(v)), s, false);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        out += FormatFloat(AsDouble(take()), conv, s);
        break;
      case 'p': {
        std::int64_t v = 0;
        AsInt(take(), v);
        // Always lowercase with "0x", ignoring width and flags.
        out += "0x" + FormatUnsigned(static_cast<std::uint64_t>(v), 16, false);
        break;
      }
      default:
        // Unknown conversion: written as it stands.
        out.append(fmt, start, i - start + 1);
        break;
    }
  }
  return out;
}

// Only the precision is set, with no width or flags; a negative precision falls back to 6.
std::string FormatDouble(double value, char conversion, int precision) {
  Spec s;
  s.precision = precision;
  return FormatFloat(value, conversion, s);
}

// Whitespace is trimmed on both sides and a leading '+' is skipped before from_chars. Empty text
// or any character left over gives nullopt, so "1.5x" fails. from_chars always reads '.' as the
// decimal point.
std::optional<double> ParseDouble(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b < e && text[b] == '+') ++b;
  if (b == e) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data() + b, text.data() + e, v);
  if (r.ec != std::errc() || r.ptr != text.data() + e) return std::nullopt;
  return v;
}

// Decimal only: "0x10" stops after the "0" and gives nullopt. Values out of the int64 range also
// give nullopt.
std::optional<std::int64_t> ParseInt(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b < e && text[b] == '+') ++b;
  if (b == e) return std::nullopt;
  std::int64_t v = 0;
  auto r = std::from_chars(text.data() + b, text.data() + e, v);
  if (r.ec != std::errc() || r.ptr != text.data() + e) return std::nullopt;
  return v;
}

}  // namespace platform
