// The reply of GET /notifications.json, read as NETNotificationGet reads it.
#include "Services/NETNotificationGet.h"
#include "Services/NotifyData.h"
#include "fuzz/reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto reply = fuzz::ReadReply(bytes, size);
  if (!reply.success) return 0;
  for (const auto& notification : NETNotificationGet::makeNotifyArray(*reply.data)) {
    if (!notification || notification->is_read) fuzz::Broken("a new notification read already");
  }
  return 0;
}
