#pragma once
// The ordered record of what the application asked of the outside services (mobile backend,
// analytics, ad network, crash reporter, invitations). The stand-ins write every request here;
// tests read it, and a real run also appends it as JSON lines to a file:
//   {"service": "backend", "call": "logInWithTwitter", "args": {...}}
// Secrets never reach the record in clear: callers pass them through Redacted().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/base/log_file.h"

namespace platform {

struct ServiceCall {
  std::string service;  // "ad", "crash", "invitations", "backend", "analytics"
  std::string call;     // the request, e.g. "setApplicationKey"
  std::string args;     // the arguments as compact JSON text (an object)
  bool operator==(const ServiceCall&) const = default;
};

// The marker that stands for a secret in the record: "<redacted len=N>" (N in bytes).
std::string Redacted(std::string_view secret);

class ServiceLog {
 public:
  static std::shared_ptr<ServiceLog> Instance();
  // Tests: replaces the log with a new, empty one that writes no file.
  static void resetInstance();

  // Appends every later call (and those recorded before and not yet written to a file) to `path`
  // as JSON lines. Missing parent folders are created (mode 0700), the file with mode 0600; the
  // file is kept within `maxBytes`, the lines before in "<path>.1" (see LogFile). nullopt stops
  // writing. A file that cannot be opened or written is reported on the console once; the record
  // in memory goes on.
  void setFile(std::optional<std::string> path, std::int64_t maxBytes = LogFile::kDefaultMaxBytes);

  // Thread-safe; calls keep the order in which they were recorded.
  void record(const std::string& service, const std::string& call,
              const nlohmann::ordered_json& args);

  std::vector<ServiceCall> calls() const;
  std::vector<ServiceCall> calls(const std::string& service) const;
  // "service.call" of every call in order, e.g. "backend.logOut".
  std::vector<std::string> callNames() const;
  void clear();

  ServiceLog() = default;
  ~ServiceLog();
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

 private:
  void writePendingLocked();
  void closeLocked();

  mutable std::mutex mutex_;
  std::vector<ServiceCall> calls_;
  std::size_t written_ = 0;  // calls_[0, written_) went to a file already (or predate clear())
  std::optional<std::string> path_;
  LogFile file_;
  bool failed_ = false;  // the failure was reported; stay quiet until the next setFile
};

}  // namespace platform
