#include "Platform/foundation/transport.h"

#include <mutex>

namespace platform {
namespace {

struct Globals {
  std::mutex mutex;
  URLLoadingConfig config;
  std::shared_ptr<Transport> transport;
};

// Never destroyed: a transfer still running at exit must not outlive the run loop's teardown.
Globals& G() {
  static Globals* g = new Globals;
  return *g;
}

}  // namespace

void SetURLLoadingConfig(URLLoadingConfig config) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().config = std::move(config);
}

URLLoadingConfig GetURLLoadingConfig() {
  std::lock_guard<std::mutex> lock(G().mutex);
  return G().config;
}

void SetTransport(std::shared_ptr<Transport> transport) {
  std::shared_ptr<Transport> old;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    old = std::move(G().transport);
    G().transport = std::move(transport);
  }
  // `old` goes here, outside the lock.
}

std::shared_ptr<Transport> CurrentTransport() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().transport) G().transport = MakeCurlTransport();
  return G().transport;
}

}  // namespace platform
