#pragma once
// The HTTP(S) front of the service: a loopback listener serving many connections on a few
// polling threads, with deadlines for slow clients.
#include <memory>
#include <string>

#include "options.h"

namespace service {

class Service;

class Server {
 public:
  explicit Server(Service& service);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Makes the listener (TLS when the options name a certificate) and binds it.
  bool bind(const ServiceOptions& options, std::string* error);
  // "https://127.0.0.1:PORT" (or http without TLS), valid after bind.
  const std::string& baseURL() const { return baseURL_; }
  int port() const { return port_; }
  // Serves until stop(); false when serving failed.
  bool run();
  // Safe from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Service& service_;
  std::string baseURL_;
  int port_ = 0;
};

}  // namespace service
