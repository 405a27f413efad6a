#pragma once
// The command line of tavri-service.
#include <optional>
#include <string>
#include <vector>

namespace service {

struct ServiceOptions {
  std::string settingsPath;
  std::string dataDir;
  std::string listenHost;  // a loopback address or "localhost"
  int listenPort = 0;      // 0 picks a free port
  std::string tlsCert, tlsKey;
  std::optional<double> seedLatitude, seedLongitude;
  // Map tiles served at /tiles/{z}/{x}/{y}.png from DIR/{z}/{x}/{y}.png (empty: none).
  std::string tilesDir;
  // How long a session token stays valid after the login that made it (--session-lifetime).
  std::optional<double> sessionLifetime;
  // The service's time is the system's plus the seconds this file holds, read at every reading
  // (--clock-file; tests move the service's time with it). Empty: the system's clock.
  std::string clockFile;
  // Behind a proxy: the request header that names the client's address (--client-address-header);
  // empty when clients connect directly.
  std::string clientAddressHeader;
};

extern const char* const kUsage;

// nullopt with `error` set for a command line that cannot be used.
std::optional<ServiceOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string* error);

}  // namespace service
