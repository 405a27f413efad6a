/*
 * Formats a like count capped at a maximum, switching to thousands with a "k" from 1000 on.
 */
#include "Services/CustomString.h"

#include <algorithm>

#include "Platform/base/format.h"

namespace CustomString {

std::string initWithVolumeAppendUnit(std::int32_t volume, std::int32_t max) {
  const std::int32_t v = std::min(volume, max);
  if (v >= 1000) {
    // 1234 gives "1.234k".
    const float thousands = static_cast<float>(v) / 1000.0f;
    return platform::Fmt("%gk", static_cast<double>(thousands));
  }
  return platform::Fmt("%d", v);
}

}  // namespace CustomString
