#pragma once
// Checking of object-storage requests signed with AWS Signature Version 4 (header form).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service_settings.h"

namespace service {

struct S3Request {
  std::string method;
  std::string rawPath;   // as it stands in the request line
  std::string rawQuery;  // without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;
  // The body's SHA-256 in hex when it was taken already (a body kept in a file); else the
  // digest of `body` is computed.
  const std::string* bodySha256 = nullptr;
};

struct S3Failure {
  int status;
  std::string code;  // the storage service's error code, e.g. "SignatureDoesNotMatch"
  std::string message;
};

// "AWS4-HMAC-SHA256" with the access key, region and service "s3" of the settings, X-Amz-Date
// within 15 minutes of `now`, and x-amz-content-sha256 equal to the body's digest. Without
// `checkPayload` the digest is taken as the header states it: the check of a request's head
// before its body is read (the signature covers the stated digest).
std::optional<S3Failure> VerifySigV4(const S3Request& request,
                                     const ServiceSettings::Storage& storage, double now,
                                     bool checkPayload = true);

// The pieces of the check, exposed for tests.
std::string SigV4CanonicalRequest(const S3Request& request,
                                  const std::vector<std::string>& signedHeaders,
                                  const std::string& payloadHash);
std::string SigV4Signature(const std::string& secretKey, const std::string& date,
                           const std::string& region, const std::string& service,
                           const std::string& stringToSign);

// The storage service's XML error body.
std::string S3ErrorXML(const S3Failure& failure);

}  // namespace service
