/*
 * Builds a random version 4 UUID string from 16 random bytes.
 */
#include "Platform/base/uuid.h"

#include "Platform/base/crypto.h"

namespace platform {

std::string NewUUIDString() {
  Bytes b = RandomBytes(16);
  // Byte 6 gets version 4 in its high nibble, byte 8 the variant bits 10.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

}  // namespace platform
