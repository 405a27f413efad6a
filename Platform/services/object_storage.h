#pragma once
// A client of a cloud object store that speaks the S3 protocol: made from an access key id and a
// secret access key for one region, it puts objects synchronously. Requests are signed with
// Signature Version 4 and address the bucket in the path (bucket names may contain dots), over
// https with certificate verification always on and the URL layer's CA file and host map.
// Neither key is ever logged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/error.h"

namespace platform {

// Errors answered by the store itself: `code` is the HTTP status, `localizedDescription` the
// store's message (with its error code), `failingURL` the object's request URL.
inline constexpr char kObjectStorageErrorDomain[] = "ObjectStorageErrorDomain";
// The store's error code of such an error ("AccessDenied", "RequestTimeTooSkewed"...); "" for an
// error of another domain or a refusal that named none.
std::string ObjectStorageErrorCode(const Error& error);

// One object to put: its key in a bucket, its content type and its bytes.
struct PutObjectRequest {
  std::string key;
  std::string bucket;
  std::string contentType;
  std::vector<std::uint8_t> data;
};

class ObjectStorageClient {
 public:
  // `endpoint` is the store's base URL ("https://host[:port]"); empty: the regional endpoint
  // of `region` ("https://s3.<region>.amazonaws.com").
  ObjectStorageClient(std::string accessKeyId, std::string secretAccessKey, std::string region,
                      std::string endpoint = "");

  const std::string& region() const { return region_; }
  const std::string& endpoint() const { return endpoint_; }

  // The URL a put goes to: the endpoint, "/", the bucket, "/", then the key with every byte
  // outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
  std::string urlFor(const PutObjectRequest& request) const;

  // Puts the object and blocks the calling thread until the store answers (any thread; the run
  // loop does not turn meanwhile). nullopt when the store stored it; otherwise the error: a URL
  // error when no answer came, or an error of kObjectStorageErrorDomain for a refusal.
  std::optional<Error> putObject(const PutObjectRequest& request) const;
  std::optional<Error> put(const std::string& key, const std::string& bucket,
                           const std::string& contentType,
                           const std::vector<std::uint8_t>& data) const {
    return putObject({key, bucket, contentType, data});
  }

  // Seconds allowed for connecting, and for the transfer to stall, before it fails (default 60).
  void setTimeout(double seconds) { timeout_ = seconds; }

 private:
  std::string accessKeyId_;
  std::string secretAccessKey_;
  std::string region_;
  std::string endpoint_;
  double timeout_ = 60;
};

}  // namespace platform
