#pragma once
// The URL request of every call to the service's API. After the method, body and URL are final,
// makeSignature(path) signs the method, the API host, the path and the sorted parameters (the
// fixed four plus, for GET, the URL's query) with HMAC-SHA256 under the client key, and adds the
// application key, own user id, session token, signature and timestamp headers.
//
// The keys and the API base URL come from the settings; the client key is never sent or logged.
#include <map>
#include <optional>
#include <string>

#include "Platform/foundation/url_request.h"

class SignatureRequest : public platform::URLRequest {
 public:
  using Parameters = std::map<std::string, std::string>;

  SignatureRequest() = default;

  // A request for `url` with a cache policy (0 protocol default, 4 reload ignoring caches) and a
  // time-out in seconds.
  static SignatureRequest requestWithURL(const std::string& url, int cachePolicy,
                                         double timeoutInterval);

  void setHTTPMethod(const std::string& httpMethod) { method = httpMethod; }

  // Signs the request for `path` (the URL's path as sent, without the query) and adds the five
  // headers. Call it last. The own user id and session token headers are left out while absent.
  void makeSignature(const std::string& path);

  // "a=1&b=x=y" -> {a: 1, b: x=y}: cut at "&", key before the first "=", a later key wins.
  // Absent for an absent or empty query. An empty piece is skipped; a piece without "=" is a key
  // with an empty value.
  std::optional<Parameters> splitQuery(const std::optional<std::string>& query) const;

  // Keys in ascending order of character codes, "key=value" joined by "&"; absent when empty.
  static std::optional<std::string> concatenateQuery(const Parameters& parameters);

  // The Base64 HMAC of `text` under `secretKey` (logs the signature, which is sent anyway).
  std::string makeSignature(const std::string& text, const std::string& secretKey);

  // HMAC-SHA256 of `text` under `secretKey`, in standard Base64 (44 characters).
  static std::string makeHMACString(const std::string& text, const std::string& secretKey);

  // A random account password: the signature of a POST with `text` (a new UUID) in place of the
  // path and no query, at the current time. Never logged.
  static std::string makeHMACStringNoURL(const std::string& text);

  // The text signed for `method`, `path` and the parameter text (exposed for tests and tools).
  static std::string StringToSign(const std::string& method, const std::string& host,
                                  const std::string& path, const std::string& parameterText);
  // The current time as the timestamp that a signature carries.
  static std::string Timestamp();
  // The four fixed parameters for the timestamp `timestamp`.
  static Parameters FixedParameters(const std::string& timestamp);
  // The host of the API base URL.
  static std::string APIHost();
};
