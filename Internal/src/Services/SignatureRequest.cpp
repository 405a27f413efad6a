/*
 * Builds and signs the service's API requests. makeSignature(path) takes one timestamp and builds
 * the four fixed parameters from it. For a GET it merges the URL's query pairs into them. The
 * std::map sorts them into parameter text, and the method, host, path and that text are signed
 * with HMAC-SHA256 under the client key. The request headers are set last, from the same timestamp
 * and the current session credentials. makeHMACStringNoURL reuses the same pieces for a POST with
 * no query.
 */
#include "Services/SignatureRequest.h"

#include "Platform/base/clock.h"
#include "Platform/base/crypto.h"
#include "Platform/base/date.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Services/SessionCredentials.h"

namespace {

const char kSignatureMethod[] = "SignatureMethod";
const char kSignatureVersion[] = "SignatureVersion";
const char kApplicationKeyName[] = "X-NCMB-Application-Key";
const char kTimestampName[] = "X-NCMB-Timestamp";
const char kObjectIdName[] = "X-NCMB-Object-Id";
const char kSessionTokenName[] = "X-NCMB-Apps-Session-Token";
const char kSignatureName[] = "X-NCMB-Signature";

// Looked up in the current settings on every call; no copy is kept here.
std::string Setting(const char* key) { return platform::Settings::current()->get(key); }

// What the log may show of the signed parameters: the application key is a credential and stays
// out.
SignatureRequest::Parameters Loggable(SignatureRequest::Parameters parameters) {
  // The map comes in by value, so only this copy is masked; the caller's parameters keep the real
  // key.
  if (auto key = parameters.find(kApplicationKeyName); key != parameters.end()) {
    key->second = "(hidden)";
  }
  return parameters;
}

// The dictionary as a console line shows it.
std::string Describe(const SignatureRequest::Parameters& parameters) {
  std::string out = "{";
  for (const auto& [key, value] : parameters) {
    out += "\n    " + key + " = " + value + ";";
  }
  return out + "\n}";
}

// The parameter text of `parameters`, logged as the signing steps log it (credentials hidden).
std::string ParameterText(const SignatureRequest::Parameters& parameters) {
  const SignatureRequest::Parameters loggable = Loggable(parameters);
  platform::Log(platform::Fmt("hash Map:%@", Describe(loggable)));
  platform::Log(platform::Fmt("sortedHashMapStr %@",
                              SignatureRequest::concatenateQuery(loggable).value_or("")));
  // Returns the text of the unmasked parameters, because signing the masked copy would sign
  // "(hidden)" in place of the key.
  return SignatureRequest::concatenateQuery(parameters).value_or("");
}

}  // namespace

SignatureRequest SignatureRequest::requestWithURL(const std::string& url, int cachePolicy,
                                                  double timeoutInterval) {
  SignatureRequest request;
  request.url = url;
  request.cachePolicy = cachePolicy;
  request.timeoutInterval = timeoutInterval;
  return request;
}

std::string SignatureRequest::Timestamp() {
  // Built once on first use (a function-local static) and reused: UTC with milliseconds and a
  // literal Z.
  static const platform::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'",
                                                 platform::TimeZone::utc());
  return formatter.stringFromDate(platform::Now());
}

SignatureRequest::Parameters SignatureRequest::FixedParameters(const std::string& timestamp) {
  // The std::map sorts these by key, so the order written here has no effect on the signed text.
  return {{kSignatureMethod, "HmacSHA256"},
          {kSignatureVersion, "2"},
          {kApplicationKeyName, Setting(platform::setting::kApplicationKey)},
          {kTimestampName, timestamp}};
}

std::string SignatureRequest::APIHost() {
  auto base = platform::URL::Parse(Setting(platform::setting::kApiBaseUrl));
  // A base URL that does not parse gives an empty host, which still takes its own line in the
  // signed text.
  return base ? base->host() : std::string();
}

std::string SignatureRequest::StringToSign(const std::string& method, const std::string& host,
                                           const std::string& path,
                                           const std::string& parameterText) {
  // One field per line, e.g. method "GET", host "h", path "/p" and text "a=1" give
  // "GET\nh\n/p\na=1".
  return method + "\n" + host + "\n" + path + "\n" + parameterText;
}

void SignatureRequest::makeSignature(const std::string& path) {
  const std::string timestamp = Timestamp();
  Parameters parameters = FixedParameters(timestamp);

  // Only a GET folds its query into the signed parameters; other methods sign just the fixed four,
  // whatever the URL carries.
  if (method == "GET") {
    std::optional<std::string> query;
    if (auto parsed = platform::URL::Parse(url)) query = parsed->query();
    platform::Log(platform::Fmt("queryString  %@", query));
    if (auto pairs = splitQuery(query)) {
      // Pairs are assigned over the map, so a query key equal to a fixed parameter name replaces
      // that value in the signed text.
      for (auto& [key, value] : *pairs) parameters[key] = value;
    }
  }

  // The host is read at signing time, and the text uses the timestamp taken above.
  const std::string text = StringToSign(method, APIHost(), path, ParameterText(parameters));
  const std::string signature = makeSignature(text, Setting(platform::setting::kClientKey));

  // Read at signing time, so the headers carry the credentials of this moment, not those of when
  // the request was built.
  const SessionCredentials credentials = SessionCredentials::current();
  const std::optional<std::string>& userId = credentials.userId;
  const std::optional<std::string>& token = credentials.sessionToken;

  setValue(Setting(platform::setting::kApplicationKey), kApplicationKeyName);
  if (userId) setValue(*userId, kObjectIdName);
  if (token) setValue(*token, kSessionTokenName);
  setValue(signature, kSignatureName);
  // This must be the value that was signed; a second Timestamp() call could differ by
  // milliseconds.
  setValue(timestamp, kTimestampName);
}

std::optional<SignatureRequest::Parameters> SignatureRequest::splitQuery(
    const std::optional<std::string>& query) const {
  // Both an absent query and an empty one give nullopt rather than an empty map.
  if (!query || query->empty()) return std::nullopt;
  Parameters result;
  std::size_t start = 0;
  // With `<=`, a piece at the very end is still visited. E.g. "a=1&&b" gives the pieces "a=1", ""
  // and "b", so the result is {a: 1, b: ""}. After the last piece, start becomes size+1 and the
  // loop stops.
  while (start <= query->size()) {
    std::size_t end = query->find('&', start);
    if (end == std::string::npos) end = query->size();
    const std::string piece = query->substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string::npos) {
        result[piece] = "";
      } else {
        // The split is at the first "=", so "b=x=y" gives key b with value x=y; a repeated key
        // overwrites the earlier one.
        result[piece.substr(0, eq)] = piece.substr(eq + 1);
      }
    }
    start = end + 1;
  }
  return result;
}

std::optional<std::string> SignatureRequest::concatenateQuery(const Parameters& parameters) {
  // No parameters give nullopt rather than ""; callers turn it into empty text with value_or.
  if (parameters.empty()) return std::nullopt;
  // std::map orders its keys by byte value: upper case before lower case.
  std::string text;
  for (const auto& [key, value] : parameters) {
    if (!text.empty()) text += "&";
    // Keys and values are joined exactly as held; no encoding is applied here.
    text += key + "=" + value;
  }
  return text;
}

std::string SignatureRequest::makeSignature(const std::string& text, const std::string& secretKey) {
  // The signature opens the API for its time stamp's window: it is never logged.
  return makeHMACString(text, secretKey);
}

std::string SignatureRequest::makeHMACString(const std::string& text,
                                             const std::string& secretKey) {
  // HmacSha256 takes the key first and then the message; its 32-byte digest becomes 44 Base64
  // characters.
  return platform::Base64Encode(platform::HmacSha256(secretKey, text));
}

std::string SignatureRequest::makeHMACStringNoURL(const std::string& text) {
  // Takes a fresh timestamp, puts `text` where the path goes, and signs no query pairs.
  const std::string parameterText = ParameterText(FixedParameters(Timestamp()));
  return makeHMACString(StringToSign("POST", APIHost(), text, parameterText),
                        Setting(platform::setting::kClientKey));
}
