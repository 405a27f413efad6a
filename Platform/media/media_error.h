#pragma once
// Errors the media layer reports: a domain, a code, a text for the user and details.
#include <map>
#include <string>

namespace platform {

struct MediaError {
  std::string domain;
  long code = 0;
  std::string localizedDescription;
  std::map<std::string, std::string> userInfo;

  // The details as one text, e.g. `{path = "/tmp/x.caf"; reason = "..."}` ("{}" when none).
  std::string userInfoDescription() const;
};

// Stores `error` in `*out` when `out` is given; returns false so callers can `return Fail(...)`.
bool FailWith(MediaError* out, MediaError error);

}  // namespace platform
