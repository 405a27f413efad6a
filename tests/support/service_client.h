#pragma once
// A small client of the local service that checks what it holds, signed on its own (OpenSSL's
// HMAC and libcurl, from the written rules of the signature) rather than through the
// application's request code, so a fault in that code cannot hide itself.
//
//   testing_support::ServiceClient client(service);
//   client.logIn(userId, password);
//   auto posts = client.get("/posts.json?user=" + userId + "&page=1");
#include <nlohmann/json.hpp>
#include <string>

#include "support/local_service.h"

namespace testing_support {

class ServiceClient {
 public:
  struct Reply {
    long status = 0;      // 0 when the request did not get through
    nlohmann::json json;  // discarded when the body is not JSON
    bool success() const { return json.is_object() && json.value("success", false) == true; }
    const nlohmann::json& data() const;
  };

  explicit ServiceClient(const testsupport::LocalService& service) : service_(service) {}

  // Logs in as the user (a session of the client's own); false when refused.
  bool logIn(const std::string& userId, const std::string& password);
  const std::string& userId() const { return userId_; }

  Reply get(const std::string& pathAndQuery) const;
  Reply post(const std::string& path, const nlohmann::json& body) const;
  Reply del(const std::string& path) const;

  // A public media URL of the store (http://bucket/key), fetched through the service's port;
  // the body, empty when it is missing.
  std::string fetchMedia(const std::string& url) const;

  // "yyyy-MM-ddTHH:mm:ss.SSSZ" in UTC.
  static std::string Timestamp(double secondsSince1970);
  // Base64 of HMAC-SHA256(key, text).
  static std::string Sign(const std::string& key, const std::string& text);

 private:
  Reply call(const std::string& method, const std::string& pathAndQuery,
             const std::string& body) const;

  const testsupport::LocalService& service_;
  std::string userId_, token_;
};

}  // namespace testing_support
