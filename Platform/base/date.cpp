/*
 * Converts between seconds since 1970 and calendar fields or text. BreakDown bounds the instant,
 * adds the zone's offset at that instant and splits the result into civil fields through
 * CivilFromDays. DateFormatter::stringFromDate walks its pattern and expands each run of one
 * letter from those fields. dateFromString walks the same pattern over the text, then rebuilds the
 * instant through DaysFromCivil and the zone's offset. The HTTP functions use that formatter with
 * one fixed English, UTC pattern, and reading checks the result by writing it back.
 */
#include "Platform/base/date.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace platform {

namespace {

// Days since 1970-01-01 to civil date (proleptic Gregorian).
void CivilFromDays(long long z, int& y, int& m, int& d) {
  // The count is shifted so that years run from March, which puts February's leap day at a year's
  // end. Traced for z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1, year
  // 1969 + 1 = 1970.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

long long DaysFromCivil(int y, int m, int d) {
  // Jan and Feb count as months 10 and 11 of the previous year, mirroring CivilFromDays, so the
  // two functions round-trip: (1970, 1, 1) returns 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Weekday tables are indexed from 0 = Sunday, as in DateParts; month tables are indexed by month -
// 1.
const char* kWeekEnShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kWeekEnLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* kWeekJaShort[] = {"日", "月", "火", "水", "木", "金", "土"};
const char* kWeekJaLong[] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
const char* kMonthEnShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* kMonthEnLong[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// The width counts digits only, the sign is put in front, and a longer value is kept whole:
// Pad(-5, 2) is "-05" and Pad(2024, 2) is "2024".
std::string Pad(long long v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s = "0" + s;
  return v < 0 ? "-" + s : s;
}

// Times beyond 100 million days either side of 1970 (about 273,000 years) are taken at that
// bound, and a time that is not a number at 1970: a date read from elsewhere (a reply) can be any
// double, and the calendar's arithmetic holds only within such a range.
double Bounded(double t) {
  constexpr double kLimit = 1e8 * 86400;
  if (std::isnan(t)) return 0;
  return std::clamp(t, -kLimit, kLimit);
}

}  // namespace

// Every kind is read at the bounded instant, so the Local case never hands localtime_r a time
// outside the calendar's range.
int TimeZone::offsetAt(double t) const {
  t = Bounded(t);
  switch (kind) {
    case Kind::Utc:
      return 0;
    case Kind::Fixed:
      return offsetSeconds;
    case Kind::Local: {
      // The zone the system has now: localtime_r alone keeps the one it first read, so a zone
      // set while the application runs (a laptop woken in another one) would never show.
      tzset();
      std::time_t tt = static_cast<std::time_t>(std::floor(t));
      std::tm tm{};
      localtime_r(&tt, &tm);
      return static_cast<int>(tm.tm_gmtoff);
    }
  }
  return 0;
}

DateParts BreakDown(double t, const TimeZone& zone) {
  t = Bounded(t);
  // The tiny addend lifts a product that binary rounding left just under a whole millisecond, so
  // floor does not lose it.
  long long ms = std::llround(std::floor(t * 1000.0 + 1e-6));
  ms += static_cast<long long>(zone.offsetAt(t)) * 1000;
  // Floor division for negatives: t = -1.5 gives ms -1500, secs -2 and milli 500. Then days is -1
  // and rem 86398, which is 1969-12-31 23:59:58 on a Wednesday.
  long long secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  int milli = static_cast<int>(ms - secs * 1000);
  long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  long long rem = secs - days * 86400;
  DateParts p{};
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(rem / 3600);
  p.minute = static_cast<int>(rem % 3600 / 60);
  p.second = static_cast<int>(rem % 60);
  p.millisecond = milli;
  p.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return p;
}

std::string DateFormatter::stringFromDate(double t) const {
  const DateParts p = BreakDown(t, zone_);
  // A locale counts as Japanese when it begins with "ja"; anything else gets English names.
  const bool ja = locale_.rfind("ja", 0) == 0;
  std::string out;
  const std::string& f = pattern_;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    // Two quotes in a row write one quote. Otherwise the text up to the closing quote is copied
    // verbatim, with '' inside it also writing one quote.
    if (c == '\'') {
      std::size_t j = i + 1;
      if (j < f.size() && f[j] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      while (j < f.size()) {
        if (f[j] == '\'') {
          if (j + 1 < f.size() && f[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += f[j++];
      }
      i = j + 1;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      out += c;
      ++i;
      continue;
    }
    // A run of one letter is a single field whose length n picks its form: "yyyy" gives n = 4.
    std::size_t j = i;
    while (j < f.size() && f[j] == c) ++j;
    int n = static_cast<int>(j - i);
    i = j;
    switch (c) {
      case 'y':
        // "yy" gives the last two digits (2024 gives "24"); any other count pads the full year, so
        // "y" and "yyyy" both give "2024".
        out += n == 2 ? Pad(p.year % 100, 2) : Pad(p.year, n);
        break;
      case 'M':
      case 'L':
        // In Japanese, both long and short month forms are the number followed by 月.
        if (n >= 4) out += ja ? std::to_string(p.month) + "月" : kMonthEnLong[p.month - 1];
        else if (n == 3) out += ja ? std::to_string(p.month) + "月" : kMonthEnShort[p.month - 1];
        else out += Pad(p.month, n);
        break;
      case 'd':
        out += Pad(p.day, n);
        break;
      case 'H':
        out += Pad(p.hour, n);
        break;
      case 'h':
        // A 12-hour clock: hour 0 gives 12 and hour 13 gives 1.
        out += Pad(p.hour % 12 == 0 ? 12 : p.hour % 12, n);
        break;
      case 'm':
        out += Pad(p.minute, n);
        break;
      case 's':
        out += Pad(p.second, n);
        break;
      case 'S': {
        // Milliseconds are padded to three digits, then cut or zero-extended to n: 456 with "S"
        // gives "4", and with "SSSSS" gives "45600".
        std::string frac = Pad(p.millisecond, 3);
        while (static_cast<int>(frac.size()) < n) frac += '0';
        out += frac.substr(0, n);
        break;
      }
      case 'E':
        if (n >= 4) out += ja ? kWeekJaLong[p.weekday] : kWeekEnLong[p.weekday];
        else out += ja ? kWeekJaShort[p.weekday] : kWeekEnShort[p.weekday];
        break;
      case 'a':
        out += ja ? (p.hour < 12 ? "午前" : "午後") : (p.hour < 12 ? "AM" : "PM");
        break;
      case 'Z':
      case 'x':
      case 'X': {
        // The offset at this instant in hours and minutes: 19800 seconds writes "+0530", and "XXX"
        // writes "+05:30". Only X writes "Z" at offset zero.
        int off = zone_.offsetAt(t);
        if (off == 0 && c == 'X') {
          out += 'Z';
          break;
        }
        out += off < 0 ? '-' : '+';
        off = off < 0 ? -off : off;
        out += Pad(off / 3600, 2);
        if (n >= 3 && c != 'Z') out += ':';
        out += Pad(off % 3600 / 60, 2);
        break;
      }
      default:
        // Letters the formatter does not know are copied as the run itself.
        out.append(static_cast<std::size_t>(n), c);
        break;
    }
  }
  return out;
}

std::optional<double> DateFormatter::dateFromString(const std::string& text) const {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, milli = 0;
  bool pm = false, hasAmPm = false;
  const bool ja = locale_.rfind("ja", 0) == 0;
  std::size_t pos = 0;
  const std::string& f = pattern_;
  // Reads at most maxDigits digits and stops at the first non-digit, so "7" satisfies "dd". It
  // fails only when no digit is there.
  auto readNum = [&](int maxDigits, int& out) {
    std::size_t start = pos;
    long long v = 0;
    while (pos < text.size() && pos - start < static_cast<std::size_t>(maxDigits) &&
           std::isdigit(static_cast<unsigned char>(text[pos])))
      v = v * 10 + (text[pos++] - '0');
    if (pos == start) return false;
    out = static_cast<int>(v);
    return true;
  };
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    // Characters between quotes must appear in the text one for one.
    if (c == '\'') {
      std::size_t j = i + 1;
      while (j < f.size() && f[j] != '\'') {
        if (pos >= text.size() || text[pos] != f[j]) return std::nullopt;
        ++pos;
        ++j;
      }
      i = j + 1;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      if (pos >= text.size() || text[pos] != c) return std::nullopt;
      ++pos;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < f.size() && f[j] == c) ++j;
    int n = static_cast<int>(j - i);
    i = j;
    bool ok = true;
    switch (c) {
      case 'y':
        // "yy" reads two digits taken as 2000 onward (24 gives 2024); any other count reads up to
        // four.
        ok = readNum(n == 2 ? 2 : 4, year);
        if (ok && n == 2) year += 2000;
        break;
      case 'M':
        if (n == 3 && !ja) {
          // A month's short English name ("Jun").
          ok = false;
          for (int m = 0; m < 12 && !ok; ++m) {
            if (text.compare(pos, 3, kMonthEnShort[m]) == 0) {
              month = m + 1;
              pos += 3;
              ok = true;
            }
          }
        } else {
          // Any count other than 3, or a Japanese locale, reads the month as up to two digits.
          ok = readNum(2, month);
        }
        break;
      case 'E':
        // A weekday's short English name, read past: the date alone says the day.
        ok = false;
        // Only "EEE" in English is accepted; any other E run fails the parse.
        for (int w = 0; w < 7 && n == 3 && !ja && !ok; ++w) {
          if (text.compare(pos, 3, kWeekEnShort[w]) == 0) {
            pos += 3;
            ok = true;
          }
        }
        break;
      case 'd':
        ok = readNum(2, day);
        break;
      case 'H':
      case 'h':
        ok = readNum(2, hour);
        break;
      case 'm':
        ok = readNum(2, minute);
        break;
      case 's':
        ok = readNum(2, second);
        break;
      case 'S': {
        int v = 0;
        std::size_t start = pos;
        // The digits read are scaled to milliseconds: "5" gives 500 and "12345" gives 123.
        ok = readNum(n, v);
        int digits = static_cast<int>(pos - start);
        while (digits < 3) {
          v *= 10;
          ++digits;
        }
        while (digits > 3) {
          v /= 10;
          --digits;
        }
        milli = v;
        break;
      }
      case 'a':
        hasAmPm = true;
        // Only the English AM and PM are read, whatever the locale.
        if (text.compare(pos, 2, "PM") == 0) {
          pm = true;
          pos += 2;
        } else if (text.compare(pos, 2, "AM") == 0) {
          pos += 2;
        } else {
          ok = false;
        }
        break;
      default:
        ok = false;
        break;
    }
    if (!ok) return std::nullopt;
  }
  // Text left over after the pattern ends makes a mismatch.
  if (pos != text.size()) return std::nullopt;
  // Fields are checked only against fixed ranges: day 31 passes in any month, and second 60 is
  // allowed.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
  if (hasAmPm) hour = hour % 12 + (pm ? 12 : 0);
  double local = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 +
                 minute * 60.0 + second + milli / 1000.0;
  // The first guess treats the local time as UTC to look up the offset. For Utc and Fixed zones,
  // both passes give the same result.
  double t = local - zone_.offsetAt(local);
  // A second pass settles local zones whose offset differs at the result.
  t = local - zone_.offsetAt(t);
  return t;
}

namespace {
constexpr const char* kHTTPDatePattern = "EEE, dd MMM yyyy HH:mm:ss 'GMT'";
}  // namespace

std::string HTTPDateString(double secondsSince1970) {
  // The fraction is dropped first, since the pattern writes whole seconds.
  return DateFormatter(kHTTPDatePattern, TimeZone::utc(), "en")
      .stringFromDate(std::floor(secondsSince1970));
}

std::optional<double> HTTPDateFromString(const std::string& text) {
  // "Www, DD Mmm YYYY HH:MM:SS GMT": 29 characters, every number at its full width.
  if (text.size() != 29) return std::nullopt;
  const auto date = DateFormatter(kHTTPDatePattern, TimeZone::utc(), "en").dateFromString(text);
  // A day the month does not have (31 Feb) is no date: it is written back as another.
  if (!date || HTTPDateString(*date).compare(5, 24, text, 5, 24) != 0) return std::nullopt;
  return date;
}

}  // namespace platform
