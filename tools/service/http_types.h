#pragma once
// The service's own view of an HTTP exchange, independent of the server library.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

struct HttpRequest {
  std::string method;
  std::string rawPath;   // as in the request line, escapes not decoded
  std::string rawQuery;  // the text after "?", or empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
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
