#pragma once
// The settings the local service reads: the same JSON file the application reads, with the same
// built-in defaults for keys the file leaves out.
#include <optional>
#include <string>

namespace service {

struct ServiceSettings {
  std::string applicationKey;  // "application_key": sent in X-NCMB-Application-Key
  std::string clientKey;       // "client_key": the HMAC key of request signatures
  std::string apiBaseURL;      // "api_base_url"
  std::string apiHost;         // its host name, without port: what clients sign
  struct Storage {
    std::string accessKey;  // "storage" -> "access_key"
    std::string secretKey;  // "storage" -> "secret_key"
    std::string region;     // "storage" -> "region"
    std::string bucket;     // "storage" -> "bucket"
  } storage;
  // Not read from the file: how long a session token is valid, from the command line.
  double sessionLifetime = 30 * 24 * 3600.0;
};

// Reads and checks the settings file; nullopt with `error` set when it cannot be used.
// Never puts a secret into the error text.
std::optional<ServiceSettings> LoadServiceSettings(const std::string& path, std::string* error);
std::optional<ServiceSettings> ParseServiceSettings(const std::string& text, std::string* error);

// The host of a URL as a client takes it: no scheme, user, port, path or IPv6 brackets.
std::string HostOfURL(const std::string& url);

}  // namespace service
