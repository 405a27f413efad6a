/*
 * Reports Japanese only when the first preferred language is "ja"; missing settings count as not.
 */
#include "Services/Languages.h"

#include "Platform/foundation/device_options.h"

bool Languages::IsJapanese() {
  auto options = platform::DeviceOptions::current();
  if (!options || options->preferredLanguages.empty()) return false;
  return options->preferredLanguages.front() == "ja";
}
