/*
 * Puts objects into an S3-style store. urlFor builds a path-style URL from the endpoint, the
 * bucket and a key encoded segment by segment. putObject checks that URL and the content type,
 * sends a signed PUT through the current transport, and turns a non-2xx answer into an error of
 * kObjectStorageErrorDomain whose text and reason code come from the store's XML body. Every
 * failure is logged with its bucket/key before it is returned.
 */
#include "Platform/services/object_storage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "Platform/base/crypto.h"
#include "Platform/base/log.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url.h"
#include "Platform/foundation/url_request.h"

namespace platform {
namespace {

// Every byte outside the unreserved characters becomes %XX, except the slashes between segments.
std::string EncodeKey(std::string_view key) {
  // Each segment between slashes is encoded on its own, so "photos/a b.png" becomes
  // "photos/a%20b.png"; empty segments and a leading or trailing slash stay as they are.
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = key.find('/', start);
    out += URL::percentEncode(key.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// The text between <tag> and </tag> in the store's XML error body, if any.
std::string XMLElement(const std::string& body, const std::string& tag) {
  std::string open = "<" + tag + ">", close = "</" + tag + ">";
  auto a = body.find(open);
  if (a == std::string::npos) return "";
  a += open.size();
  auto b = body.find(close, a);
  if (b == std::string::npos) return "";
  std::string text = body.substr(a, b - a);
  // The few entities an error message carries.
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (auto [entity, ch] : entities) {
    // Entities are undone one kind at a time, with "&amp;" last, and each search resumes just past
    // the single replaced character, so "&amp;lt;" ends as "&lt;" rather than "<".
    for (auto p = text.find(entity); p != std::string::npos; p = text.find(entity, p + 1)) {
      text.replace(p, std::string_view(entity).size(), ch);
    }
  }
  return text;
}

bool HasLineBreak(const std::string& s) {
  // The explicit length of 3 keeps the NUL in the set; any of these characters in the content type
  // would break the header line, so putObject refuses it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

ObjectStorageClient::ObjectStorageClient(std::string accessKeyId, std::string secretAccessKey,
                                         std::string region, std::string endpoint)
    : accessKeyId_(std::move(accessKeyId)),
      secretAccessKey_(std::move(secretAccessKey)),
      region_(std::move(region)),
      endpoint_(std::move(endpoint)) {
  // Trailing slashes are dropped so that urlFor, which adds its own "/", never yields "//" after
  // the host.
  if (endpoint_.empty()) endpoint_ = "https://s3." + region_ + ".amazonaws.com";
  while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

std::string ObjectStorageClient::urlFor(const PutObjectRequest& request) const {
  return endpoint_ + "/" + URL::percentEncode(request.bucket) + "/" + EncodeKey(request.key);
}

std::string ObjectStorageErrorCode(const Error& error) {
  return error.domain == kObjectStorageErrorDomain ? error.reasonCode : "";
}

std::optional<Error> ObjectStorageClient::putObject(const PutObjectRequest& request) const {
  const std::string url = urlFor(request);
  const std::string where = request.bucket + "/" + request.key;
  auto failed = [&](Error error) {
    Log("Object storage: put of " + where + " failed: " + error.localizedDescription);
    return std::optional<Error>(std::move(error));
  };

  auto parsed = URL::Parse(url);
  // An empty host, bucket or key is refused as a bad URL even when the URL itself parses.
  if (!parsed || parsed->host().empty() || request.bucket.empty() || request.key.empty()) {
    return failed(MakeURLError(kURLErrorBadURL, url));
  }
  if (parsed->scheme() != "https") return failed(MakeURLError(kURLErrorUnsupportedURL, url));
  if (HasLineBreak(request.contentType)) return failed(MakeURLError(kURLErrorBadURL, url));

  // Through the URL layer's transport (host map, CA, time-outs, the test fake), signed there with
  // Signature Version 4; the payload's digest goes in a header of its own.
  URLRequest put(url, std::clamp(timeout_, 1.0, 24 * 3600.0));
  put.method = "PUT";
  put.body = request.data;
  put.setValue(request.contentType, "Content-Type");
  put.setValue(Sha256HexLower(std::string_view(reinterpret_cast<const char*>(request.data.data()),
                                               request.data.size())),
               "x-amz-content-sha256");
  put.sigV4 = SigV4Signing{accessKeyId_, secretAccessKey_, region_, "s3"};

  TransportResult result = CurrentTransport()->send(put);
  if (result.error) return failed(*result.error);
  // A missing response counts as status 0, which falls through to the error path below.
  const int status = result.response ? result.response->statusCode : 0;
  if (status >= 200 && status < 300) return std::nullopt;
  // An error body is a short XML document; more than this is not read.
  constexpr std::size_t kMaxKept = 64 * 1024;
  const std::string reply(
      result.body.begin(),
      result.body.begin() + std::ptrdiff_t(std::min(result.body.size(), kMaxKept)));

  Error error;
  error.domain = kObjectStorageErrorDomain;
  error.code = int(status);
  error.failingURL = url;
  // A reply with "<Code>AccessDenied</Code><Message>Access Denied</Message>" gives the description
  // "Access Denied (AccessDenied)" and the reason code "AccessDenied"; without a Message the text
  // names only the HTTP status.
  std::string code = XMLElement(reply, "Code"), message = XMLElement(reply, "Message");
  if (message.empty())
    message = "The store answered with HTTP status " + std::to_string(status) + ".";
  error.localizedDescription = code.empty() ? message : message + " (" + code + ")";
  error.reasonCode = code;
  return failed(std::move(error));
}

}  // namespace platform
