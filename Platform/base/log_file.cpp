/*
 * Appends text to a descriptor opened with O_APPEND, counting the bytes in size_. When the next
 * write would pass maxBytes_, the file is renamed to "<path>.1" and a new one is opened. open
 * seeds size_ from fstat, so what the file already holds counts toward the bound.
 */
#include "Platform/base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

int OpenForAppending(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

}  // namespace

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string& path, std::int64_t maxBytes, std::string* error) {
  const int fd = OpenForAppending(path);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  // The old descriptor is closed only after the new one opened, so a failed open leaves it in use.
  close();
  fd_ = fd;
  path_ = path;
  // A bound of zero or less becomes 1, so every write into a nonempty file rotates first.
  maxBytes_ = maxBytes > 0 ? maxBytes : 1;
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  return true;
}

void LogFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

void LogFile::rotate() {
  // Where the file cannot be moved aside or begun again, the lines go on into the file open now.
  const std::string previous = path_ + ".1";
  // The rename replaces any earlier ".1". If the reopen fails, the kept descriptor now points at
  // the renamed file and writes go on there.
  if (std::rename(path_.c_str(), previous.c_str()) != 0) return;
  const int fd = OpenForAppending(path_);
  if (fd < 0) return;
  ::close(fd_);
  fd_ = fd;
  size_ = 0;
}

bool LogFile::write(const std::string& text) {
  if (fd_ < 0) return false;
  // An empty file takes any text: with a bound of 10, 25 bytes go whole into an empty file.
  if (size_ > 0 && size_ + static_cast<std::int64_t>(text.size()) > maxBytes_) rotate();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    // Interrupted calls are retried and short writes continue. Bytes already written stay counted
    // when a later write fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
    size_ += n;
  }
  return true;
}

}  // namespace platform
