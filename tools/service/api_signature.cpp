/*
 * Builds request signatures and checks them. SignApiRequest composes the sorted parameter text,
 * joins it with the method, the configured API host and the path, and returns the Base64 of an
 * HMAC-SHA256 over that text with the client key. VerifyApiSignature checks the headers, the
 * application key, the timestamp and the query keys in turn. It then recomputes the signature
 * through SignApiRequest, so both sides go through the same steps. Timestamps travel as fixed
 * 24-character UTC text, written by ApiTimestampText and read by ParseApiTimestamp.
 */
#include "api_signature.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "Platform/base/crypto.h"
#include "Platform/base/date.h"
#include "text_util.h"

namespace service {

namespace {

// The four names SignatureParameterText always puts in the signed text; VerifyApiSignature refuses
// a GET query that uses any of them.
const char* const kFixedKeys[] = {"SignatureMethod", "SignatureVersion", "X-NCMB-Application-Key",
                                  "X-NCMB-Timestamp"};

// True only when all n characters from pos are ASCII digits; a range running past the end of s
// fails instead of reading beyond it.
bool Digits(std::string_view s, size_t pos, size_t n) {
  for (size_t i = pos; i < pos + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Does no checking, so Digits must first have accepted the same range; "2014" at 0 with n 4 gives
// 2014.
int Number(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

// The formatter is built once, on first call, and always writes UTC with three fraction digits.
std::string ApiTimestampText(double seconds) {
  static const platform::DateFormatter kFormat("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'",
                                               platform::TimeZone::utc());
  return kFormat.stringFromDate(seconds);
}

// The text must have exactly the 24-character shape of the example before any field is read, so
// every Number call below sees digits.
std::optional<double> ParseApiTimestamp(std::string_view s) {
  // 2014-06-01T09:05:03.042Z
  if (s.size() != 24 || !Digits(s, 0, 4) || s[4] != '-' || !Digits(s, 5, 2) || s[7] != '-' ||
      !Digits(s, 8, 2) || s[10] != 'T' || !Digits(s, 11, 2) || s[13] != ':' || !Digits(s, 14, 2) ||
      s[16] != ':' || !Digits(s, 17, 2) || s[19] != '.' || !Digits(s, 20, 3) || s[23] != 'Z') {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = Number(s, 0, 4) - 1900;
  tm.tm_mon = Number(s, 5, 2) - 1;
  tm.tm_mday = Number(s, 8, 2);
  tm.tm_hour = Number(s, 11, 2);
  tm.tm_min = Number(s, 14, 2);
  tm.tm_sec = Number(s, 17, 2);
  // Month is checked after subtracting one, so "13" becomes 12 and fails; a seconds field of 60 is
  // let through.
  if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 60) {
    return std::nullopt;
  }
  // timegm reads the fields as UTC; the milliseconds are added as a fraction, so ".042" adds
  // 0.042.
  return static_cast<double>(timegm(&tm)) + Number(s, 20, 3) / 1000.0;
}

std::string SignatureParameterText(const std::string& method, std::string_view rawQuery,
                                   const std::string& applicationKey,
                                   const std::string& timestamp) {
  // std::map orders keys by character codes, upper-case before lower-case.
  std::map<std::string, std::string> params = {
      {"SignatureMethod", "HmacSHA256"},
      {"SignatureVersion", "2"},
      {"X-NCMB-Application-Key", applicationKey},
      {"X-NCMB-Timestamp", timestamp},
  };
  // Only GET signs its query. A key that appears twice keeps the value of the later piece, because
  // params[k] overwrites it.
  if (method == "GET") {
    for (auto& [k, v] : RawQueryPieces(rawQuery)) params[k] = v;
  }
  std::string out;
  // Map order makes the output sorted by key, and pieces are joined with '&' and '=' without
  // escaping. The fixed part reads
  // "SignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=…".
  for (auto& [k, v] : params) {
    if (!out.empty()) out += '&';
    out += k;
    out += '=';
    out += v;
  }
  return out;
}

std::string SignatureStringToSign(const std::string& method, const std::string& host,
                                  const std::string& path, const std::string& parameterText) {
  return method + "\n" + host + "\n" + path + "\n" + parameterText;
}

std::string ApiSignature(const std::string& clientKey, const std::string& stringToSign) {
  return platform::Base64Encode(platform::HmacSha256(clientKey, stringToSign));
}

// The host comes from the settings, not from the request, so a server that verifies signs the same
// host the client was configured with.
std::string SignApiRequest(const ServiceSettings& settings, const std::string& method,
                           const std::string& path, std::string_view rawQuery,
                           const std::string& timestamp) {
  return ApiSignature(
      settings.clientKey,
      SignatureStringToSign(
          method, settings.apiHost, path,
          SignatureParameterText(method, rawQuery, settings.applicationKey, timestamp)));
}

// The return after the switch covers a value outside the listed enumerators.
const char* AuthFailureText(AuthFailure failure) {
  switch (failure) {
    case AuthFailure::None:
      return "ok";
    case AuthFailure::MissingHeader:
      return "a signature header is missing";
    case AuthFailure::ApplicationKey:
      return "unknown application key";
    case AuthFailure::Timestamp:
      return "malformed timestamp";
    case AuthFailure::StaleTimestamp:
      return "timestamp outside the allowed window";
    case AuthFailure::ReservedQueryKey:
      return "the query names a signed fixed parameter";
    case AuthFailure::Signature:
      return "signature mismatch";
  }
  return "unknown";
}

// The checks run cheapest first and return the first failure, so the HMAC is computed only for a
// request that is well formed and fresh.
AuthFailure VerifyApiSignature(const ServiceSettings& settings, const std::string& method,
                               const std::string& rawPath, std::string_view rawQuery,
                               const ApiHeaders& h, double now) {
  if (!h.applicationKey || !h.signature || !h.timestamp) return AuthFailure::MissingHeader;
  if (!platform::SafeEqual(*h.applicationKey, settings.applicationKey)) {
    return AuthFailure::ApplicationKey;
  }
  auto ts = ParseApiTimestamp(*h.timestamp);
  if (!ts) return AuthFailure::Timestamp;
  // The window counts in both directions; with now 1000, a timestamp of 1901 is 901 seconds off,
  // which is over 900, so it is stale.
  if (std::fabs(*ts - now) > kTimestampWindow) return AuthFailure::StaleTimestamp;
  if (method == "GET") {
    for (auto& [k, v] : RawQueryPieces(rawQuery)) {
      for (const char* fixed : kFixedKeys) {
        if (k == fixed) return AuthFailure::ReservedQueryKey;
      }
    }
  }
  // The header's timestamp text is signed exactly as sent, not as reparsed, so any difference in
  // its characters changes the signature.
  std::string expected = SignApiRequest(settings, method, rawPath, rawQuery, *h.timestamp);
  if (!platform::SafeEqual(expected, *h.signature)) return AuthFailure::Signature;
  return AuthFailure::None;
}

}  // namespace service
