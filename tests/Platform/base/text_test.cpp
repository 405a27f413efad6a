/*
 * Checks the text helpers the platform layer provides: Fmt's printf-style conversions with %@ and
 * positional arguments, number parsing and formatting that ignore the C locale, DateFormatter
 * across zones and languages, the HTTP Date form, hashing and Base64, and version-4 UUID strings.
 * Most tests compare results with strings written out by hand. The tests that change process-wide
 * state (LC_NUMERIC, TZ) restore it before they return, so later tests start from the same
 * environment.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "Platform/base/crypto.h"
#include "Platform/base/date.h"
#include "Platform/base/format.h"
#include "Platform/base/uuid.h"

using platform::Fmt;

TEST(Format, ConversionsTable) {
  struct Case {
    std::string got, want;
  };
  // An empty optional given to %@ is written as "(null)".
  std::optional<std::string> absent;
  // Every Fmt call runs as the array is built, before any comparison. The float cases are widened
  // to double first, so 35.6812f prints as 35.681198. A %@ with no argument left prints nothing.
  const Case cases[] = {
      {Fmt("%@.json", "/posts"), "/posts.json"},
      {Fmt("%@%@.json", "/users/", "ABC"), "/users/ABC.json"},
      {Fmt("%dm", 123), "123m"},
      {Fmt("%d", -7), "-7"},
      {Fmt("%05d|%-4d|%+d", 42, 3, 5), "00042|3   |+5"},
      {Fmt("%.2f", 2.0), "2.00"},
      {Fmt("%f", double(35.6812f)), "35.681198"},
      {Fmt("%gk", double(1.5f)), "1.5k"},
      {Fmt("%gk", double(12345 / 1000.0f)), "12.345k"},
      {Fmt("%g", 1e-5), "1e-05"},
      {Fmt("%ld|%lld|%lu", 1L, 2LL, 3UL), "1|2|3"},
      {Fmt("%x|%X|%#x", 255, 255, 255), "ff|FF|0xff"},
      {Fmt("100%%"), "100%"},
      {Fmt("%@", absent), "(null)"},
      {Fmt("%2$@ %1$@", "a", "b"), "b a"},
      {Fmt("%@ and %@", "only"), "only and "},
      {Fmt("%s", "plain"), "plain"},
      {Fmt("Sound recorded with file %@ for %.2f seconds", "x.caf", 2.0),
       "Sound recorded with file x.caf for 2.00 seconds"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, IgnoresTheCLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns can change on the next setlocale call, so it is copied before the
  // locale is switched.
  std::string saved = old ? old : "C";
  // Both of these locales use a comma as the decimal separator. If neither is installed, the
  // locale checks are skipped rather than failed.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(Fmt("%f", 1.5), "1.500000");
    EXPECT_EQ(platform::ParseDouble("2.5"), 2.5);
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Parsing is strict: trailing characters such as the x in "12x" make the whole input fail.
  EXPECT_EQ(platform::ParseDouble("abc"), std::nullopt);
  EXPECT_EQ(platform::ParseInt("12x"), std::nullopt);
}

TEST(Date, FormatsInZonesAndLanguages) {
  using platform::DateFormatter;
  using platform::TimeZone;
  const double t = 1401613503.042;  // 2014-06-01 09:05:03.042 UTC, a Sunday
  EXPECT_EQ(DateFormatter("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", TimeZone::utc()).stringFromDate(t),
            "2014-06-01T09:05:03.042Z");
  EXPECT_EQ(DateFormatter("yyyy-MM-dd-HH-mm-ss", TimeZone::fixed(9 * 3600)).stringFromDate(t),
            "2014-06-01-18-05-03");
  EXPECT_EQ(DateFormatter("EEE", TimeZone::utc(), "en").stringFromDate(t), "Sun");
  EXPECT_EQ(DateFormatter("EEE", TimeZone::utc(), "ja").stringFromDate(t), "日");
  // At UTC-10, 09:05 on 1 June is 23:05 on 31 May.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd", TimeZone::fixed(-10 * 3600)).stringFromDate(t),
            "2014-05-31");
  // A doubled quote in the pattern is a literal apostrophe, and h gives the hour on a 12-hour
  // clock without padding.
  EXPECT_EQ(DateFormatter("''h:mm a", TimeZone::utc()).stringFromDate(t), "'9:05 AM");
  auto back = DateFormatter("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", TimeZone::utc())
                  .dateFromString("2014-06-01T09:05:03.042Z");
  ASSERT_TRUE(back.has_value());
  EXPECT_NEAR(*back, t, 1e-6);
  // A month of 13 is refused, not carried into the next year.
  EXPECT_FALSE(DateFormatter("yyyy-MM-dd", TimeZone::utc()).dateFromString("2014-13-01"));
  // One second before the epoch falls in the last minute of 1969.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", TimeZone::utc()).stringFromDate(-1.0),
            "1969-12-31 23:59");
}

// The local zone is the one the system has when the date is written: a zone set while the
// process runs (nobody calling tzset) shows at once.
TEST(Date, TheLocalZoneFollowsTheSystemWhileTheProcessRuns) {
  using platform::DateFormatter;
  using platform::TimeZone;
  const char* saved = std::getenv("TZ");
  // setenv may invalidate the pointer getenv returned, so its text is copied first.
  const std::string before = saved ? saved : "";
  const double t = 1401613503.042;  // 2014-06-01 09:05:03.042 UTC
  const DateFormatter local("H:mm", TimeZone::local());
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(local.stringFromDate(t), "9:05");
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(local.stringFromDate(t), "18:05");
  // Parsing goes the other way: 18:05 in Tokyo (UTC+9) is 09:05 UTC, which is 1401613500 once the
  // seconds are dropped.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", TimeZone::local()).dateFromString("2014-06-01 18:05"),
            1401613500.0);
  setenv("TZ", "America/New_York", 1);
  // New York is on daylight time in June (UTC-4), so 09:05 UTC shows as 5:05.
  EXPECT_EQ(local.stringFromDate(t), "5:05");
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // tzset runs again so that the C library's cached zone matches the restored TZ for later tests.
  tzset();
}

// A time read from a reply can be any double: far beyond any calendar, or not a number. It is
// written at the calendar's bound (100 million days from 1970) instead of overflowing.
TEST(Date, TimesBeyondTheCalendarAreWrittenAtItsBound) {
  using platform::DateFormatter;
  using platform::TimeZone;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double t;
    const char* text;
  } cases[] = {{5e12, "160413-09-10 08:53"},      {8.64e12, "275760-09-13 00:00"},
               {1e300, "275760-09-13 00:00"},     {inf, "275760-09-13 00:00"},
               {-1e300, "-271821-04-20 00:00"},   {-inf, "-271821-04-20 00:00"},
               {std::nan(""), "1970-01-01 00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    // Every kind of zone writes it (the local one asks the system's tables at that time).
    for (TimeZone zone : {TimeZone::utc(), TimeZone::local(), TimeZone::fixed(9 * 3600)}) {
      const std::string text = DateFormatter("yyyy-MM-dd HH:mm", zone).stringFromDate(c.t);
      // Only the UTC text is compared. The other zones only have to write the bound without
      // failing. The upper bound is 8.64e12 s, that is 100,000,000 days × 86400 s. NaN is written
      // as the epoch.
      if (zone.kind == TimeZone::Kind::Utc) {
        EXPECT_EQ(text, c.text);
      }
    }
  }
}

// The Date of HTTP replies: written in GMT to the second, and read back only in that one form.
TEST(Date, HTTPDatesRoundTripAndOtherFormsAreRefused) {
  const double t = 1401613503.042;  // 2014-06-01 09:05:03.042 UTC, a Sunday
  // The fraction .042 is dropped, since the form keeps whole seconds.
  EXPECT_EQ(platform::HTTPDateString(t), "Sun, 01 Jun 2014 09:05:03 GMT");
  EXPECT_EQ(platform::HTTPDateFromString("Sun, 01 Jun 2014 09:05:03 GMT"), 1401613503.0);
  // A leap day in a leap year is accepted.
  EXPECT_EQ(platform::HTTPDateFromString("Thu, 29 Feb 2024 23:59:59 GMT"), 1709251199.0);
  for (const char* bad : {"", "Sun, 01 Jun 2014 09:05:03 UTC", "Sun, 01 Jux 2014 09:05:03 GMT",
                          "Sun 01 Jun 2014 09:05:03 GMT ", "Sun, 31 Feb 2014 09:05:03 GMT",
                          "Sun, 01 Jun 2014 25:05:03 GMT", "Sunday, 01-Jun-14 09:05:03 GMT",
                          "Sun, 1 Jun 2014 09:05:03 GMT"}) {
    // Each of these is refused: the wrong zone name, an unknown month, a missing comma with
    // trailing space, 31 February, hour 25, the older dashed form, and an unpadded day.
    EXPECT_EQ(platform::HTTPDateFromString(bad), std::nullopt) << bad;
  }
}

TEST(Crypto, KnownAnswers) {
  // RFC 4231 test case 2.
  EXPECT_EQ(platform::HexLower(platform::HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // This is the well-known MD5 digest of empty input.
  EXPECT_EQ(platform::Md5HexLower(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(platform::Base64Encode(std::string("foob")), "Zm9vYg==");
  EXPECT_EQ(platform::Base64Decode("Zm9vYmE="), "fooba");
  EXPECT_EQ(platform::Base64Decode("Zm9v!"), std::nullopt);
  // SHA-256 gives 32 bytes; Base64 turns each 3 bytes (rounded up) into 4 characters, so
  // ceil(32/3)×4 = 44.
  EXPECT_EQ(platform::Base64Encode(platform::HmacSha256("k", "m")).size(), 44u);
}

TEST(Uuid, UpperCaseVersion4) {
  std::string a = platform::NewUUIDString(), b = platform::NewUUIDString();
  // 32 hex digits plus 4 hyphens make 36 characters.
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  // Index 14 holds the version digit, which is always 4 for random UUIDs.
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(a[8], '-');
  for (char c : a) EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << a;
}
