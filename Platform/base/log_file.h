#pragma once
// A log file that the application appends to for as long as it is used (the console lines, the
// record of service calls). It is kept within a bound, as the phone keeps its own logs: when a
// write would take the file past the bound, the file becomes "<path>.1" (replacing the one kept
// before) and a new file is begun. So a log never holds more than twice its bound on the disk, and
// the newest lines are always the last of "<path>" with the ones before them in "<path>.1".
// Not thread-safe: its owner locks.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class LogFile {
 public:
  static constexpr std::int64_t kDefaultMaxBytes = 1 << 20;

  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens `path` for appending (made with mode 0600 when missing). False, with the reason, when
  // it cannot be opened; a file already open stays open then.
  bool open(const std::string& path, std::int64_t maxBytes, std::string* error = nullptr);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Appends the whole text, after moving the file aside first when the text would take it past
  // the bound (a file holding nothing yet takes any text). False when the write failed (errno
  // tells why).
  bool write(const std::string& text);

 private:
  void rotate();

  std::string path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t maxBytes_ = kDefaultMaxBytes;
};

}  // namespace platform
