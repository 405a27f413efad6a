#pragma once
// A small signed client of the local service for its tests, over libcurl.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/local_service.h"

namespace servicetest {

struct Reply {
  long status = 0;  // 0 when the request did not get through
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  nlohmann::json json() const;  // discarded value when the body is not JSON
  bool success() const;         // "success" is true
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One HTTPS exchange trusting the service's test CA. `headers` "Name: value".
Reply Send(const testsupport::LocalService& svc, const std::string& method,
           const std::string& pathAndQuery, const std::string& body, const Headers& headers);

// HMAC-SHA256 in Base64 made by the openssl command line (an implementation of its own).
std::string OpensslHmacBase64(const std::string& key, const std::string& text);

class ApiClient {
 public:
  explicit ApiClient(const testsupport::LocalService& svc) : svc_(svc) {}
  std::string userId, token;
  // Sent with every request besides the signature (a proxy's address header, say).
  Headers extraHeaders;

  // The five signature headers for a request, signed now (or at `time`).
  Headers signatureHeaders(const std::string& method, const std::string& pathAndQuery,
                           double time = -1) const;
  Reply get(const std::string& pathAndQuery) const;
  Reply post(const std::string& path, const nlohmann::json& body) const;
  Reply del(const std::string& path) const;

  // Creates an account with a new id and logs in; false when either fails.
  bool createAccount(const std::string& name);

 private:
  Reply call(const std::string& method, const std::string& pathAndQuery,
             const std::string& body) const;
  const testsupport::LocalService& svc_;
};

}  // namespace servicetest
