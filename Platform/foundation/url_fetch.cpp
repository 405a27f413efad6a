/*
 * Returns a URL's bytes in one blocking call: a file URL is read whole from disk, and any other
 * URL goes out as a synchronous GET whose body counts only with a 2xx status. Fail fills the
 * optional error and yields nullopt.
 */
#include "Platform/foundation/url_fetch.h"

#include <fstream>
#include <iterator>

#include "Platform/base/log.h"
#include "Platform/foundation/url_connection.h"

namespace platform {
namespace {

std::optional<Bytes> Fail(Error* error, int code, const std::string& url) {
  if (error) *error = MakeURLError(code, url);
  return std::nullopt;
}

}  // namespace

std::optional<Bytes> FetchData(const std::string& url, double timeout, Error* error) {
  auto parsed = URL::Parse(url);
  if (!parsed) return Fail(error, kURLErrorBadURL, url);
  if (parsed->isFileURL()) {
    // Opens the decoded path, so "%20" in the URL names a space in the file name.
    std::ifstream in(parsed->path(), std::ios::binary);
    if (!in) return Fail(error, kURLErrorFileDoesNotExist, url);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(error, kURLErrorUnknown, url);
    return bytes;
  }
  URLRequest request(url, timeout);
  URLResponse response;
  auto body = SendSynchronousRequest(request, &response, error);
  if (!body) return std::nullopt;
  if (response.statusCode < 200 || response.statusCode > 299) {
    // The log line leaves out the query.
    Log("URL loading: status " + std::to_string(response.statusCode) + " for " + parsed->scheme() +
        "://" + parsed->host() + parsed->percentEncodedPath());
    return Fail(error, kURLErrorBadServerResponse, url);
  }
  return body;
}

}  // namespace platform
