// The reply of GET /activities/<user id>.json, read as NETActivityGet reads it.
#include "Services/ActivityData.h"
#include "Services/NETActivityGet.h"
#include "fuzz/reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto reply = fuzz::ReadReply(bytes, size);
  if (!reply.success) return 0;
  for (const auto& activity : NETActivityGet::makeActivityArray(*reply.data)) {
    if (!activity || activity->is_read) fuzz::Broken("a new activity read already");
  }
  return 0;
}
