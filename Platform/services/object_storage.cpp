#include "Platform/services/object_storage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "Platform/base/crypto.h"
#include "Platform/base/log.h"
#include "Platform/foundation/curl_easy_setup.h"
#include "Platform/foundation/url.h"
#include "Platform/foundation/url_request.h"

namespace platform {
namespace {

// Every byte outside the unreserved characters becomes %XX, except the slashes between segments.
std::string EncodeKey(std::string_view key) {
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
    for (auto p = text.find(entity); p != std::string::npos; p = text.find(entity, p + 1)) {
      text.replace(p, std::string_view(entity).size(), ch);
    }
  }
  return text;
}

bool HasLineBreak(const std::string& s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

std::size_t Collect(char* data, std::size_t size, std::size_t n, void* out) {
  auto* body = static_cast<std::string*>(out);
  // An error body is a short XML document; more than this is not kept.
  constexpr std::size_t kMaxKept = 64 * 1024;
  if (body->size() < kMaxKept) body->append(data, std::min(size * n, kMaxKept - body->size()));
  return size * n;
}

struct EasyHandle {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_slist* connectTo = nullptr;
  ~EasyHandle() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    if (connectTo) curl_slist_free_all(connectTo);
  }
};

}  // namespace

ObjectStorageClient::ObjectStorageClient(std::string accessKeyId, std::string secretAccessKey,
                                         std::string region, std::string endpoint)
    : accessKeyId_(std::move(accessKeyId)),
      secretAccessKey_(std::move(secretAccessKey)),
      region_(std::move(region)),
      endpoint_(std::move(endpoint)) {
  if (endpoint_.empty()) endpoint_ = "https://s3." + region_ + ".amazonaws.com";
  while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

std::string ObjectStorageClient::urlFor(const PutObjectRequest& request) const {
  return endpoint_ + "/" + URL::percentEncode(request.bucket) + "/" + EncodeKey(request.key);
}

std::optional<Error> ObjectStorageClient::putObject(const PutObjectRequest& request) const {
  const std::string url = urlFor(request);
  const std::string where = request.bucket + "/" + request.key;
  auto failed = [&](Error error) {
    Log("Object storage: put of " + where + " failed: " + error.localizedDescription);
    return std::optional<Error>(std::move(error));
  };

  auto parsed = URL::Parse(url);
  if (!parsed || parsed->host().empty() || request.bucket.empty() || request.key.empty()) {
    return failed(MakeURLError(kURLErrorBadURL, url));
  }
  if (parsed->scheme() != "https") return failed(MakeURLError(kURLErrorUnsupportedURL, url));
  if (HasLineBreak(request.contentType)) return failed(MakeURLError(kURLErrorBadURL, url));

  CurlGlobalInit();
  EasyHandle h;
  if (!h.easy) return failed(MakeURLError(kURLErrorUnknown, url));
  CURL* e = h.easy;
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  h.connectTo = ApplyURLLoadingConfig(e, parsed->host(), GetURLLoadingConfig());

  double timeout = std::clamp(timeout_, 1.0, 24 * 3600.0);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::lround(timeout * 1000)));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::ceil(timeout)));

  // Signature Version 4 over the request; the payload's digest goes in a header of its own.
  const std::string provider = "aws:amz:" + region_ + ":s3";
  curl_easy_setopt(e, CURLOPT_AWS_SIGV4, provider.c_str());
  curl_easy_setopt(e, CURLOPT_USERNAME, accessKeyId_.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, secretAccessKey_.c_str());

  std::string_view body(reinterpret_cast<const char*>(request.data.data()), request.data.size());
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.empty() ? "" : body.data());

  const std::string contentType = "Content-Type: " + request.contentType;
  const std::string digest = "x-amz-content-sha256: " + Sha256HexLower(body);
  // No "Expect:" line to turn 100-continue off: libcurl would sign that empty field without
  // sending it.
  for (const std::string& line : {contentType, digest}) {
    h.headers = curl_slist_append(h.headers, line.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);

  std::string reply;
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);

  CURLcode rc = curl_easy_perform(e);
  if (rc != CURLE_OK) {
    long osErrno = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
    Log("Object storage: " + where + ": " +
        (errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc))));
    return failed(ErrorForCurl(rc, osErrno, url));
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) return std::nullopt;

  Error error;
  error.domain = kObjectStorageErrorDomain;
  error.code = int(status);
  error.failingURL = url;
  std::string code = XMLElement(reply, "Code"), message = XMLElement(reply, "Message");
  if (message.empty())
    message = "The store answered with HTTP status " + std::to_string(status) + ".";
  error.localizedDescription = code.empty() ? message : message + " (" + code + ")";
  return failed(std::move(error));
}

}  // namespace platform
