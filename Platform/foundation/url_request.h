#pragma once
// What URL loading carries: the request, the response and the errors of URL loading.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/foundation/error.h"
#include "Platform/foundation/url.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// HTTP header fields in the order they were first set; names compare without regard to ASCII case.
class HTTPHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  // Sets the value of the field: the first field of that name keeps its place (later ones of the
  // same name go), otherwise the field is appended. An empty value is kept and sent empty.
  void set(const std::string& name, const std::string& value);
  // Adds a value: joined to an existing field's value with ", " (HTTP's list form), else appended.
  void add(const std::string& name, const std::string& value);
  void remove(const std::string& name);
  std::optional<std::string> get(const std::string& name) const;
  bool contains(const std::string& name) const { return get(name).has_value(); }

  const std::vector<Field>& fields() const { return fields_; }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

// Signing with AWS Signature Version 4 (object storage), done by the transport as the request
// goes out. The secret key never appears in a header, a log or a recorded request's text.
struct SigV4Signing {
  std::string accessKeyId;
  std::string secretAccessKey;
  std::string region;
  std::string service = "s3";
};

struct URLRequest {
  URLRequest() = default;
  explicit URLRequest(std::string url, double timeoutInterval = 60)
      : url(std::move(url)), timeoutInterval(timeoutInterval) {}
  explicit URLRequest(const URL& u, double timeoutInterval = 60)
      : url(u.absoluteString()), timeoutInterval(timeoutInterval) {}

  std::string url;
  std::string method = "GET";
  HTTPHeaders headers;
  std::vector<std::uint8_t> body;
  // 0: the protocol's default policy; 4: reload ignoring local and remote cache data. Nothing is
  // cached here, so every policy loads from the network.
  int cachePolicy = 0;
  // Seconds: the longest wait for the connection and the longest pause in the exchange.
  double timeoutInterval = 60;
  // When set, the transport signs the request (headers given here are signed as they are).
  std::optional<SigV4Signing> sigV4;
  // The longest reply body taken: a longer one ends the transfer with
  // kURLErrorDataLengthExceedsMaximum. Callers set the size of what they expect.
  std::size_t maxReplyBytes = kDefaultMaxReplyBytes;
  static constexpr std::size_t kDefaultMaxReplyBytes = 64u << 20;

  void setValue(const std::string& value, const std::string& field) { headers.set(field, value); }
  void addValue(const std::string& value, const std::string& field) { headers.add(field, value); }
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const {
    return headers.get(field);
  }
  void setBody(const std::string& text) { body.assign(text.begin(), text.end()); }
};

struct URLResponse {
  int statusCode = 0;
  // Duplicate fields of the reply are joined with ", ".
  HTTPHeaders headers;
  // The URL that answered (after any redirect that was followed).
  std::string url;
  // From Content-Length; -1 when unknown.
  std::int64_t expectedContentLength = -1;

  // The media type of Content-Type in lower case, without parameters ("" when absent).
  std::string mimeType() const;
};

// Errors of URL loading: the platform's domain, codes and texts.
inline constexpr char kURLErrorDomain[] = "NSURLErrorDomain";
enum URLErrorCode : int {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorNotConnectedToInternet = -1009,
  kURLErrorBadServerResponse = -1011,
  kURLErrorFileDoesNotExist = -1100,
  kURLErrorDataLengthExceedsMaximum = -1103,
  kURLErrorSecureConnectionFailed = -1200,
  kURLErrorServerCertificateUntrusted = -1202,
};

// The error of URL loading with `code` and its standard text.
Error MakeURLError(int code, const std::string& failingURL = "");

}  // namespace platform
