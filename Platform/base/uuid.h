#pragma once
#include <string>

namespace platform {
// A new random (version 4) UUID as 36 upper-case characters with hyphens.
std::string NewUUIDString();
}  // namespace platform
