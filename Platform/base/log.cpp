#include "Platform/base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

struct LogCapture::Impl {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {
std::mutex gLogMutex;
std::vector<LogCapture::Impl*> gCaptures;
int gLogFile = -1;
bool gToStandardError = true;
}  // namespace

bool SetLogDestination(const std::optional<std::string>& file, bool toStandardError,
                       std::string* error) {
  int fd = -1;
  if (file) {
    fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (error) *error = *file + ": " + std::strerror(errno);
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gLogFile >= 0) ::close(gLogFile);
  gLogFile = fd;
  gToStandardError = toStandardError;
  return true;
}

bool LogWritesStandardError() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gToStandardError;
}

void Log(const std::string& message) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gToStandardError) std::fprintf(stderr, "%s\n", message.c_str());
  if (gLogFile >= 0) {
    const std::string line = message + "\n";
    for (std::size_t done = 0; done < line.size();) {
      ssize_t n = ::write(gLogFile, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
  }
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
