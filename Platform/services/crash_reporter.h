#pragma once
// Stand-in of the crash reporter's client: records that it was started (the key redacted).
#include <memory>
#include <string>

namespace platform {

class CrashReporter {
 public:
  static std::shared_ptr<CrashReporter> Instance();
  static void resetInstance();

  void startWithApiKey(const std::string& apiKey);
  bool isStarted() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace platform
