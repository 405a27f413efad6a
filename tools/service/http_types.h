#pragma once
// The service's own view of an HTTP exchange, independent of the server library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// A body that went to a file while it arrived, with its digests taken on the way. A handler
// that keeps it moves the file away and sets `taken`; otherwise the server removes it.
struct SpooledBody {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
  std::string md5;     // lower-case hex
  mutable bool taken = false;
};

struct HttpRequest {
  std::string method;
  std::string rawPath;   // as in the request line, escapes not decoded
  std::string rawQuery;  // the text after "?", or empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set instead of `body` for a body spooled to a file (an object upload).
  const SpooledBody* spooled = nullptr;
  std::string peer;  // the client's numeric address, when known

  // The first header of that name (compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace service
