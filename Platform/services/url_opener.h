#pragma once
// Handing a URL to another application of the device (a messenger, the mail client ...). Which
// schemes have an application is a device option ("can_open_schemes"). Every URL handed over is
// recorded, in memory for tests and in the service log (service "system", call "openURL").
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class URLOpener {
 public:
  static std::shared_ptr<URLOpener> Instance();
  // Tests: a new opener with an empty record.
  static void resetInstance();

  // True when `url` is a well-formed absolute URL whose scheme an application of the device
  // takes. Thread-safe.
  bool canOpen(const std::string& url) const;
  // Hands `url` to that application: true and recorded when canOpen answers true; otherwise
  // nothing is opened and the answer is false.
  bool open(const std::string& url);

  // The URLs opened so far, oldest first.
  std::vector<std::string> openedURLs() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace platform
