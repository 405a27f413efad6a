#pragma once
// An error value in the phone's terms: a domain, a code and a text for people.
#include <string>

namespace platform {

struct Error {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
  // The URL that failed, when the error comes from URL loading.
  std::string failingURL;
  // The answering service's own name for the failure ("RequestTimeTooSkewed"), when it gave one.
  std::string reasonCode = {};
};

}  // namespace platform
