#include "Platform/foundation/transport.h"

#include <mutex>

#include "Platform/base/context.h"

namespace platform {
namespace {

struct Globals {
  std::mutex mutex;
  URLLoadingConfig config;
  std::shared_ptr<Transport> transport;
};

// Part of the environment's configuration: it ends after the platform's state, before the loop.
Globals& G() { return ConfigurationState<Globals>(); }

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
