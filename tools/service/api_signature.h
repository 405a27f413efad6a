#pragma once
// The signature every API request carries: HMAC-SHA256 with the client key over the method, the
// API host, the path and the sorted parameters, sent in five "X-NCMB-" headers.
#include <optional>
#include <string>
#include <string_view>

#include "service_settings.h"

namespace service {

// A timestamp older or newer than this (seconds) is refused.
constexpr double kTimestampWindow = 15 * 60;

// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC.
std::string ApiTimestampText(double seconds);
std::optional<double> ParseApiTimestamp(std::string_view text);

// The sorted parameter text: SignatureMethod, SignatureVersion, X-NCMB-Application-Key and
// X-NCMB-Timestamp, then, for GET only, the query pieces as they stand in the URL.
std::string SignatureParameterText(const std::string& method, std::string_view rawQuery,
                                   const std::string& applicationKey, const std::string& timestamp);
// Method, host, path and parameter text joined by line feeds.
std::string SignatureStringToSign(const std::string& method, const std::string& host,
                                  const std::string& path, const std::string& parameterText);
// Base64 of HMAC-SHA256(key, text).
std::string ApiSignature(const std::string& clientKey, const std::string& stringToSign);
// The whole signature of a request as a client makes it.
std::string SignApiRequest(const ServiceSettings& settings, const std::string& method,
                           const std::string& path, std::string_view rawQuery,
                           const std::string& timestamp);

struct ApiHeaders {
  std::optional<std::string> applicationKey, objectId, sessionToken, signature, timestamp;
};

enum class AuthFailure {
  None,
  MissingHeader,
  ApplicationKey,
  Timestamp,
  StaleTimestamp,
  ReservedQueryKey,
  Signature,
};
const char* AuthFailureText(AuthFailure failure);

// Checks the application key, the timestamp (within the window of `now`) and the signature.
// A query that names one of the four signed fixed parameters is refused: it would take that
// parameter's place in the signature and let an old signature pass with a fresh timestamp.
AuthFailure VerifyApiSignature(const ServiceSettings& settings, const std::string& method,
                               const std::string& rawPath, std::string_view rawQuery,
                               const ApiHeaders& headers, double now);

}  // namespace service
