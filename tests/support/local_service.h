#pragma once
// Runs the built local service (tavri-service) as a child process for integration tests: a free
// loopback port, TLS from a test CA, fresh random keys and a fresh temporary data folder.
//
//   testsupport::LocalService svc;
//   ASSERT_TRUE(svc.start()) << svc.error();
//   ... requests to svc.baseURL(), trusting svc.caPath(), with the keys of svc.settingsPath() ...
//
// The process is stopped and its folders removed when the object is destroyed.
#include <sys/types.h>

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

namespace testsupport {

class LocalService {
 public:
  struct Options {
    // --seed LAT,LNG: users, posts, comments, likes, follows and notifications around the point.
    std::optional<std::pair<double, double>> seed;
  };

  LocalService();
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // Starts the service and waits for its "listening on" line. False with `error()` set when it
  // does not come up.
  bool start(const Options& options = {});
  // Ends the process (SIGTERM) and waits for it; the data folder stays.
  void stop();
  // --session-lifetime SECONDS for the next start: how long a session token stays valid (30 days
  // by default).
  void setSessionLifetime(double seconds) { sessionLifetime_ = seconds; }
  // Moves the service's clock on by `seconds` at once (it runs on from there at the real pace), so
  // that sessions expire and waits pass without waiting. Signatures are still checked against it:
  // keep the moves within their window (15 minutes).
  void advanceClock(double seconds);
  // The service's time of day (seconds since 1970).
  double now() const;
  // --client-address-header NAME for the next start: the header naming the client's address, as
  // a proxy in front of the service would add it.
  void setClientAddressHeader(std::string name) { clientAddressHeader_ = std::move(name); }
  // Stops and starts again on the same data folder and port.
  bool restart();
  bool running() const { return pid_ > 0; }
  // The service's process id while it runs (for measuring it), else -1.
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }

  // "https://127.0.0.1:PORT".
  const std::string& baseURL() const { return baseURL_; }
  int port() const { return port_; }
  // The test CA's certificate (PEM) to trust.
  const std::string& caPath() const { return caPath_; }
  // The settings file the service reads, usable by the application as it is: "api_base_url" and
  // "storage.endpoint" hold baseURL() once started, "ca_file" the test CA.
  const std::string& settingsPath() const { return settingsPath_; }
  const std::string& dataDir() const { return dataDir_; }

  // The values written into the settings.
  const std::string& applicationKey() const { return applicationKey_; }
  const std::string& clientKey() const { return clientKey_; }
  const std::string& accessKey() const { return accessKey_; }
  const std::string& secretKey() const { return secretKey_; }
  const std::string& region() const { return region_; }
  const std::string& bucket() const { return bucket_; }

  // Adds or replaces top-level members of the settings file (the application's own keys, such as
  // its CA file or host mapping). A running service reads its settings only at start.
  void mergeSettings(const nlohmann::json& extra);

 private:
  bool launch();
  void writeSettings();
  void writeClock();

  std::string root_, dataDir_, settingsPath_, clockPath_, caPath_, certPath_, keyPath_;
  std::string applicationKey_, clientKey_, accessKey_, secretKey_, region_, bucket_;
  std::string baseURL_, error_;
  std::shared_ptr<nlohmann::json> extra_;
  Options options_;
  std::optional<double> sessionLifetime_;
  double clockOffset_ = 0;
  std::string clientAddressHeader_;
  int port_ = 0;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
};

}  // namespace testsupport
