// The reply of GET /users/<id>.json, read as NETUserGet reads it.
#include "Services/NETUserGet.h"
#include "Services/UserData.h"
#include "fuzz/reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto reply = fuzz::ReadReply(bytes, size);
  if (!reply.success) return 0;
  auto user = NETUserGet::makeUserFromData(reply.data);
  if (!user) return 0;
  if (!user->user_id || user->user_id->empty()) fuzz::Broken("a user without its id");
  // What the screens and the own-user record do with it.
  (void)UserData::getCategoriesString(user->category, ",");
  (void)platform::ArchiveRootObject(user);
  return 0;
}
