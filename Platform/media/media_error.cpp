/*
 * Formats an error's details as one text, and lets a failing function store its error and return
 * false in one statement.
 */
#include "Platform/media/media_error.h"

namespace platform {

std::string MediaError::userInfoDescription() const {
  std::string s = "{";
  bool first = true;
  for (const auto& [key, value] : userInfo) {
    if (!first) s += "; ";
    first = false;
    s += key + " = \"" + value + "\"";
  }
  return s + "}";
}

bool FailWith(MediaError* out, MediaError error) {
  if (out) *out = std::move(error);
  return false;
}

}  // namespace platform
