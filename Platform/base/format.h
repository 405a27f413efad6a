#pragma once
// Our own formatter for the texts used as formats ("%@", "%d", "%g", "%f", "%.2f", "%1$@" ...).
// Never goes through printf with outside text as the format, and never depends on the C locale.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

struct FormatArg {
  // Absent text prints "(null)" for %@.
  std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double> v;
  FormatArg() = default;
  FormatArg(const char* s) : v(s ? std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double>(std::string(s)) : std::monostate{}) {}
  FormatArg(std::string s) : v(std::move(s)) {}
  FormatArg(const std::optional<std::string>& s) {
    if (s) v = *s;
  }
  FormatArg(int i) : v(std::int64_t(i)) {}
  FormatArg(long i) : v(std::int64_t(i)) {}
  FormatArg(long long i) : v(std::int64_t(i)) {}
  FormatArg(unsigned i) : v(std::uint64_t(i)) {}
  FormatArg(unsigned long i) : v(std::uint64_t(i)) {}
  FormatArg(unsigned long long i) : v(std::uint64_t(i)) {}
  FormatArg(bool b) : v(std::int64_t(b ? 1 : 0)) {}
  FormatArg(float d) : v(double(d)) {}
  FormatArg(double d) : v(d) {}
};

// Supports flags (-+ 0#), width, precision, positional "%n$", length modifiers (l, ll, h, q, z)
// and the conversions @ s d i u x X o c f F e E g G %. A missing argument prints nothing.
std::string Format(const std::string& format, const std::vector<FormatArg>& args);

template <typename... A>
std::string Fmt(const std::string& format, A&&... args) {
  return Format(format, std::vector<FormatArg>{FormatArg(std::forward<A>(args))...});
}

// Locale-independent number texts.
std::string FormatDouble(double value, char conversion = 'f', int precision = 6);
// Parses a decimal number whatever the locale; nullopt when the text is not one.
std::optional<double> ParseDouble(const std::string& text);
std::optional<std::int64_t> ParseInt(const std::string& text);

}  // namespace platform
