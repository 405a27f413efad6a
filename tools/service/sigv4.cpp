/*
 * Checks a request signed with Signature Version 4 in its Authorization header by rebuilding what
 * the client signed and comparing signatures. VerifySigV4 reads the header's Credential,
 * SignedHeaders and Signature parts and checks the scope, date and payload digest against the
 * settings and the clock. It then hands the signed names and the stated digest to
 * SigV4CanonicalRequest, hashes the result into a string to sign, and derives the expected
 * signature from the secret key with SigV4Signature. The anonymous helpers do the text work, and
 * S3ErrorXML turns a returned failure into the error body.
 */
#include "sigv4.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include "Platform/base/crypto.h"

namespace service {

namespace {

// Each byte goes through unsigned char so values above 127 never reach tolower as negative
// numbers.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips only spaces and tabs from both ends; an all-blank input gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Trimmed, with runs of blanks inside made one space.
std::string CanonicalValue(std::string_view s) {
  // Example: "  a \t  b " trims to "a \t  b", and the run of blanks between a and b becomes one
  // space, giving "a b"; a space is only written before a following non-blank, so none trails.
  std::string t = Trim(s), out;
  bool blank = false;
  for (char c : t) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Empty fields are kept: "a;;b" gives "a", "" and "b", and an empty input gives one empty string,
// so a missing Credential splits into a single piece and fails the count of five.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.emplace_back(
        s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// Names are matched without regard to case and the first match wins, so only the first of repeated
// headers is returned here.
std::optional<std::string> Header(const S3Request& r, const std::string& lowerName) {
  for (auto& [k, v] : r.headers) {
    if (Lower(k) == lowerName) return v;
  }
  return std::nullopt;
}

std::string AsText(const platform::Bytes& b) { return std::string(b.begin(), b.end()); }

// 20140601T090503Z
std::optional<double> ParseAmzDate(const std::string& s) {
  // Fixed form yyyyMMddTHHmmssZ of 16 characters: 'T' at index 8, 'Z' at 15 and digits everywhere
  // else, all checked before any stoi call.
  if (s.size() != 16 || s[8] != 'T' || s[15] != 'Z') return std::nullopt;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = std::stoi(s.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(s.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(s.substr(6, 2));
  tm.tm_hour = std::stoi(s.substr(9, 2));
  tm.tm_min = std::stoi(s.substr(11, 2));
  tm.tm_sec = std::stoi(s.substr(13, 2));
  // The fields are taken as UTC by timegm, so the local time zone plays no part in the seconds
  // returned.
  return static_cast<double>(timegm(&tm));
}

}  // namespace

std::string SigV4CanonicalRequest(const S3Request& r, const std::vector<std::string>& signedHeaders,
                                  const std::string& payloadHash) {
  // Query pieces stay raw as sent, split at '&' and at the first '='; a piece without '=' gets an
  // empty value and empty pieces are dropped.
  std::vector<std::pair<std::string, std::string>> query;
  if (!r.rawQuery.empty()) {
    for (auto& piece : Split(r.rawQuery, '&')) {
      if (piece.empty()) continue;
      auto eq = piece.find('=');
      query.emplace_back(piece.substr(0, eq), eq == std::string::npos ? "" : piece.substr(eq + 1));
    }
  }
  // Pairs sort by key, then by value, so "b=2&a=1&a=0" becomes "a=0&a=1&b=2".
  std::sort(query.begin(), query.end());
  std::string canonicalQuery;
  for (auto& [k, v] : query) {
    if (!canonicalQuery.empty()) canonicalQuery += '&';
    canonicalQuery += k + "=" + v;
  }
  std::string headers, names;
  // One line per signed name in the client's order; all headers of that name are joined by commas,
  // and a name with no header still gets a line with an empty value.
  for (auto& name : signedHeaders) {
    std::string value;
    bool first = true;
    for (auto& [k, v] : r.headers) {
      if (Lower(k) != name) continue;
      if (!first) value += ',';
      value += CanonicalValue(v);
      first = false;
    }
    headers += name + ":" + value + "\n";
    if (!names.empty()) names += ';';
    names += name;
  }
  // Six parts: method, raw path, sorted query, the header block (ending in its own newline, which
  // leaves a blank line), the name list and the payload hash.
  return r.method + "\n" + r.rawPath + "\n" + canonicalQuery + "\n" + headers + "\n" + names +
         "\n" + payloadHash;
}

std::string SigV4Signature(const std::string& secretKey, const std::string& date,
                           const std::string& region, const std::string& service,
                           const std::string& stringToSign) {
  // Each HMAC's raw bytes become the key of the next, over date, region, service and the fixed
  // terminator; only the last result is written as lowercase hex.
  std::string k = AsText(platform::HmacSha256("AWS4" + secretKey, date));
  k = AsText(platform::HmacSha256(k, region));
  k = AsText(platform::HmacSha256(k, service));
  k = AsText(platform::HmacSha256(k, "aws4_request"));
  return platform::HexLower(platform::HmacSha256(k, stringToSign));
}

std::optional<S3Failure> VerifySigV4(const S3Request& r, const ServiceSettings::Storage& storage,
                                     double now, bool checkPayload) {
  auto malformed = [](const std::string& why) {
    return S3Failure{400, "AuthorizationHeaderMalformed", why};
  };
  // Each check returns at its first failure, so a missing Authorization header reports
  // AccessDenied before anything about the signature is looked at.
  auto auth = Header(r, "authorization");
  if (!auth) return S3Failure{403, "AccessDenied", "Access Denied"};
  const std::string scheme = "AWS4-HMAC-SHA256 ";
  if (auth->rfind(scheme, 0) != 0) return malformed("only AWS4-HMAC-SHA256 is accepted");
  std::string credential, signedHeaderList, signature;
  // Parts after the scheme are comma-separated key=value pairs; parts without '=' and unknown keys
  // are ignored, and a repeated key keeps its last value.
  for (auto& part : Split(auth->substr(scheme.size()), ',')) {
    std::string p = Trim(part);
    auto eq = p.find('=');
    if (eq == std::string::npos) continue;
    std::string key = p.substr(0, eq), value = p.substr(eq + 1);
    if (key == "Credential")
      credential = value;
    else if (key == "SignedHeaders")
      signedHeaderList = value;
    else if (key == "Signature")
      signature = value;
  }
  // The credential reads access key, date, region, service and terminator separated by '/';
  // exactly five pieces are required.
  auto scope = Split(credential, '/');
  if (scope.size() != 5 || signedHeaderList.empty() || signature.empty()) {
    return malformed("the authorization header lacks its parts");
  }
  // The access key is checked before the scope, so a wrong key reports InvalidAccessKeyId even
  // when the scope is wrong too.
  if (!platform::SafeEqual(scope[0], storage.accessKey)) {
    return S3Failure{403, "InvalidAccessKeyId",
                     "The access key Id you provided does not exist in our records."};
  }
  if (scope[2] != storage.region || scope[3] != "s3" || scope[4] != "aws4_request") {
    return malformed("the credential scope does not name this region and service");
  }
  auto amzDate = Header(r, "x-amz-date");
  auto when = amzDate ? ParseAmzDate(*amzDate) : std::nullopt;
  // The request day must match the scope: "20140601T090503Z" has the prefix "20140601", which must
  // equal scope[1].
  if (!when || amzDate->substr(0, 8) != scope[1]) {
    return S3Failure{403, "AccessDenied", "X-Amz-Date is missing or does not match the scope"};
  }
  // 15 * 60 = 900 seconds either way: a date 901 seconds ahead of or behind now is refused.
  if (std::fabs(*when - now) > 15 * 60) {
    return S3Failure{403, "RequestTimeTooSkewed",
                     "The difference between the request time and the current time is too large."};
  }
  auto payload = Header(r, "x-amz-content-sha256");
  if (!payload) return S3Failure{400, "InvalidRequest", "x-amz-content-sha256 is missing"};
  // The stated digest is lowercased and compared with bodySha256 when given, else with a digest of
  // body; without checkPayload the stated value is taken as it stands.
  if (checkPayload &&
      Lower(*payload) != (r.bodySha256 ? *r.bodySha256 : platform::Sha256HexLower(r.body))) {
    return S3Failure{
        400, "XAmzContentSHA256Mismatch",
        "The provided 'x-amz-content-sha256' header does not match what was computed."};
  }
  // Names must already be lowercase and non-empty because the canonical request compares them with
  // lowered header names; "Host" or a trailing ';' is refused.
  auto signedHeaders = Split(signedHeaderList, ';');
  for (auto& name : signedHeaders) {
    if (name.empty() || name != Lower(name)) return malformed("malformed SignedHeaders");
  }
  // Host, date and digest must all be among the signed names, so none of them can change without
  // changing the signature.
  for (const char* needed : {"host", "x-amz-date", "x-amz-content-sha256"}) {
    if (std::find(signedHeaders.begin(), signedHeaders.end(), needed) == signedHeaders.end()) {
      return S3Failure{403, "AccessDenied", std::string(needed) + " must be signed"};
    }
  }
  // The digest goes in exactly as the client sent it, not lowercased, since that is the text the
  // client signed.
  std::string canonical = SigV4CanonicalRequest(r, signedHeaders, *payload);
  // The scope line is rebuilt with "s3" written out, which equals scope[3] after the check above.
  std::string stringToSign = "AWS4-HMAC-SHA256\n" + *amzDate + "\n" + scope[1] + "/" + scope[2] +
                             "/s3/aws4_request\n" + platform::Sha256HexLower(canonical);
  std::string expected = SigV4Signature(storage.secretKey, scope[1], scope[2], "s3", stringToSign);
  // The client's signature is lowercased, so uppercase hex matches too.
  if (!platform::SafeEqual(expected, Lower(signature))) {
    return S3Failure{403, "SignatureDoesNotMatch",
                     "The request signature we calculated does not match the signature you "
                     "provided. Check your key and signing method."};
  }
  return std::nullopt;
}

std::string S3ErrorXML(const S3Failure& f) {
  // Only <, > and & are escaped, enough for element text; nothing here goes into an attribute.
  auto escape = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else if (c == '&')
        out += "&amp;";
      else
        out += c;
    }
    return out;
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + escape(f.code) +
         "</Code><Message>" + escape(f.message) + "</Message></Error>";
}

}  // namespace service
