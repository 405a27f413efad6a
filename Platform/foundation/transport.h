#pragma once
// The transport under URL loading: the process has one (libcurl by default, a fake in tests).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/foundation/url_request.h"

namespace platform {

// Process-wide settings of URL loading (the application fills them from its settings).
struct URLLoadingConfig {
  // PEM file of the certificate authorities trusted for https; empty: the system's store.
  // Certificates are always verified.
  std::string caFile;
  // Host name (any case) -> "address:port" (or "address") to connect to instead of resolving
  // the name. The request keeps its host name (Host header, TLS name check). A target written
  // "https://address:port" also takes plain http requests to that host over TLS.
  std::map<std::string, std::string> hostMap;
  std::string userAgent = "TAVRI";
};
void SetURLLoadingConfig(URLLoadingConfig config);
URLLoadingConfig GetURLLoadingConfig();

// What an asynchronous transfer reports, always on the main run loop and in this order:
// onResponse once, onData zero or more times, then onFinish or onFail (onFail may also come
// before any response). Nothing is reported after cancel().
struct TransportHandlers {
  std::function<void(const URLResponse&)> onResponse;
  std::function<void(const Bytes&)> onData;
  std::function<void()> onFinish;
  std::function<void(const Error&)> onFail;
};

// A running asynchronous transfer.
class TransportTask {
 public:
  virtual ~TransportTask() = default;
  // Stops the transfer; no handler runs afterwards and the handlers are released.
  virtual void cancel() = 0;
};

// The outcome of a synchronous transfer. `error` is set when no complete reply came; `response`
// is set when the reply's head arrived (also when an error cut its body short).
struct TransportResult {
  std::optional<URLResponse> response;
  Bytes body;
  std::optional<Error> error;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Starts a transfer; call on the main thread. The transport keeps the task (and so the
  // handlers) until it ends or is cancelled.
  virtual std::shared_ptr<TransportTask> start(const URLRequest& request,
                                               TransportHandlers handlers) = 0;
  // Performs a transfer on the calling thread and blocks it until the end; nothing runs on the
  // main run loop meanwhile.
  virtual TransportResult send(const URLRequest& request) = 0;
};

// The transport over libcurl: certificates always verified, redirects followed only to https on
// the same host (any other redirect reaches the caller as the 3xx reply itself).
std::shared_ptr<Transport> MakeCurlTransport();

// The process's transport; nullptr restores the libcurl one.
void SetTransport(std::shared_ptr<Transport> transport);
std::shared_ptr<Transport> CurrentTransport();

}  // namespace platform
