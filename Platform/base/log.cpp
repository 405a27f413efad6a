#include "Platform/base/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace platform {

struct LogCapture::Impl {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {
std::mutex gLogMutex;
std::vector<LogCapture::Impl*> gCaptures;
}  // namespace

void Log(const std::string& message) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fprintf(stderr, "%s\n", message.c_str());
  for (auto* c : gCaptures) {
    std::lock_guard<std::mutex> l(c->mutex);
    c->lines.push_back(message);
  }
}

LogCapture::LogCapture() : impl_(new Impl) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gCaptures.push_back(impl_);
}

LogCapture::~LogCapture() {
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gCaptures.erase(std::remove(gCaptures.begin(), gCaptures.end(), impl_), gCaptures.end());
  }
  delete impl_;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->lines;
}

bool LogCapture::contains(const std::string& needle) const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  for (auto& line : impl_->lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> l(impl_->mutex);
  impl_->lines.clear();
}

}  // namespace platform
