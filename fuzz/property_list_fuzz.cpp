// Binary and XML property lists (the preferences file, keyed archives), read and written back as
// the preferences are.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Platform/foundation/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto value = platform::ParsePropertyList(platform::Bytes(bytes, bytes + size));
  if (!value) return 0;
  // Whatever was read and can be written must read back.
  if (auto binary = platform::WriteBinaryPropertyList(*value)) {
    std::string error;
    if (!platform::ParsePropertyList(*binary, &error)) {
      std::fprintf(stderr, "broken: written binary list does not read back: %s\n", error.c_str());
      __builtin_trap();
    }
  }
  (void)platform::WriteXMLPropertyList(*value);
  return 0;
}
