// ".strings" tables, and their texts used as the application uses them: placeholders filled in.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/foundation/localized_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto table =
      platform::ParseStringsTable(std::string_view(reinterpret_cast<const char*>(bytes), size));
  for (const auto& [key, text] : table.entries) {
    (void)platform::PlaceholdersOf(text);
    (void)platform::FormatPlaceholders(
        text, {platform::FormatArg(std::string("name")), platform::FormatArg(12)});
    (void)platform::FormatPlaceholders(text, {});
  }
  return 0;
}
