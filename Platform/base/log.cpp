/*
 * Sends each log line, under one global mutex, to standard error, an optional LogFile and each
 * live LogCapture. SetLogDestination changes where lines go. A capture registers its Impl in
 * gCaptures when built and removes it when destroyed, so Log only reaches captures that are still
 * alive.
 */
#include "Platform/base/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Platform/base/log_file.h"

namespace platform {

// Each capture has its own lock, so reading lines never takes the global one.
struct LogCapture::Impl {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {
std::mutex gLogMutex;
std::vector<LogCapture::Impl*> gCaptures;
// Made once a file is named and never freed, so a line logged while the process ends finds it.
LogFile* gLogFile = nullptr;
bool gToStandardError = true;
}  // namespace

// The LogFile is reused once made. A new one is deleted when its first open fails, and standard
// error is only changed on success. Without a file, the open one is closed but the object stays.
bool SetLogDestination(const std::optional<std::string>& file, bool toStandardError,
                       std::string* error, std::int64_t maxBytes) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (file) {
    auto* opened = gLogFile ? gLogFile : new LogFile;
    if (!opened->open(*file, maxBytes, error)) {
      if (!gLogFile) delete opened;
      return false;
    }
    gLogFile = opened;
  } else if (gLogFile) {
    gLogFile->close();
  }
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
  if (gLogFile && gLogFile->isOpen()) gLogFile->write(message + "\n");
  // Locks are always taken global first, then capture; the capture methods take only their own
  // lock, so no order is ever reversed.
  for (auto* c : gCaptures) {
    std::lock_guard<std::mutex> l(c->mutex);
    c->lines.push_back(message);
  }
}

LogCapture::LogCapture() : impl_(new Impl) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gCaptures.push_back(impl_);
}

// Unregistered under the global lock before the delete, so a concurrent Log cannot push into freed
// storage.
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
