/*
 * Keeps one process-wide credentials source behind a mutex: setSource replaces it, and current
 * copies it under the lock.
 */
#include "Services/SessionCredentials.h"

#include <mutex>

namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

SessionCredentials::Source& TheSource() {
  static SessionCredentials::Source source;
  return source;
}

}  // namespace

void SessionCredentials::setSource(Source source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  TheSource() = std::move(source);
}

SessionCredentials SessionCredentials::current() {
  Source source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    // The copy is called after the lock is released, so a source that itself calls setSource does
    // not deadlock.
    source = TheSource();
  }
  return source ? source() : SessionCredentials{};
}
