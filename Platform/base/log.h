#pragma once
// Console log: plain short messages on standard error, one line each (no levels).
#include <functional>
#include <string>
#include <vector>

namespace platform {

void Log(const std::string& message);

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
