// The reply of GET /comments/<post id>.json, read as NETGetComment reads it.
#include "Services/CommentData.h"
#include "Services/NETGetComment.h"
#include "fuzz/reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto reply = fuzz::ReadReply(bytes, size);
  if (!reply.success) return 0;
  // The post id is the JSON number 42; makeCommentPage is given it, and every comment it returns
  // must carry a parent_id equal to it, whatever the reply held.
  auto parentId = std::make_shared<nlohmann::json>(42);
  auto page = NETGetComment::makeCommentPage(*reply.data, parentId);
  for (const auto& comment : page) {
    // A null comment, or a parent_id that is missing or differs from 42, stops the run.
    if (!comment || !comment->parent_id || *comment->parent_id != *parentId)
      fuzz::Broken("a comment that does not answer its post");
  }
  return 0;
}
