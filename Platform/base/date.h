#pragma once
// Dates are seconds since 1970 (double). Formatters take a pattern in the platform's date-pattern
// language (yyyy MM dd HH mm ss SSS EEE EEEE a 'literal' ...) and a time zone.
#include <optional>
#include <string>

namespace platform {

struct TimeZone {
  enum class Kind { Utc, Local, Fixed } kind = Kind::Utc;
  int offsetSeconds = 0;  // for Fixed
  static TimeZone utc() { return {Kind::Utc, 0}; }
  static TimeZone local() { return {Kind::Local, 0}; }
  static TimeZone fixed(int offsetSeconds) { return {Kind::Fixed, offsetSeconds}; }
  // Offset from UTC at the given instant.
  int offsetAt(double secondsSince1970) const;
};

struct DateParts {
  int year, month, day, hour, minute, second, millisecond, weekday;  // weekday 0 = Sunday
};
DateParts BreakDown(double secondsSince1970, const TimeZone& zone);

class DateFormatter {
 public:
  DateFormatter() = default;
  DateFormatter(std::string pattern, TimeZone zone = TimeZone::local(), std::string locale = "en")
      : pattern_(std::move(pattern)), zone_(zone), locale_(std::move(locale)) {}
  void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }
  void setTimeZone(TimeZone zone) { zone_ = zone; }
  // "en" or "ja" (weekday and am/pm names).
  void setLocale(std::string locale) { locale_ = std::move(locale); }
  std::string stringFromDate(double secondsSince1970) const;
  // Parses what stringFromDate writes (numeric fields, literals and, in English, the short names
  // of months and weekdays: "MMM", "EEE"); nullopt on mismatch.
  std::optional<double> dateFromString(const std::string& text) const;

 private:
  std::string pattern_ = "yyyy-MM-dd HH:mm:ss";
  TimeZone zone_ = TimeZone::local();
  std::string locale_ = "en";
};

// The date of an HTTP header ("Sun, 06 Nov 1994 08:49:37 GMT", always in GMT), to the second.
std::string HTTPDateString(double secondsSince1970);
// Reads that form; nullopt for anything else.
std::optional<double> HTTPDateFromString(const std::string& text);

}  // namespace platform
