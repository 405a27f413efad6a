#pragma once
// Console log: plain short messages, one line each (no levels), on standard error and, once the
// application names one, in its log file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/base/log_file.h"

namespace platform {

void Log(const std::string& message);

// Where the lines go from now on: appended to `file` (made with mode 0600 when missing; none when
// absent), kept within `maxBytes` with the lines before in "<file>.1" (see LogFile), and to
// standard error when `toStandardError`. False, with stderr and the file before kept, when the
// file cannot be opened. The default is standard error only.
bool SetLogDestination(const std::optional<std::string>& file, bool toStandardError,
                       std::string* error = nullptr,
                       std::int64_t maxBytes = LogFile::kDefaultMaxBytes);
// True when the lines go to standard error too.
bool LogWritesStandardError();

// Captures log lines while alive (tests); nests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& needle) const;
  void clear();
  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace platform
