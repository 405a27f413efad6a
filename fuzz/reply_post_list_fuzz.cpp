// The reply of GET /posts.json, read both ways the application reads it: as a parsed tree
// (NETMessageGet) and streamed post by post (the trail query). Both must find the same posts.
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "fuzz/reply_fuzz.h"

namespace {

template <typename T>
bool SameValue(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return (!a && !b) || (a && b && *a == *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto streamed = NETMessageGet::makePostDataArrayFromReply(platform::Bytes(bytes, bytes + size));
  auto parsed = NETBase::ParseReply(platform::Bytes(bytes, bytes + size));
  JSONDelegate::PostArray tree;
  if (parsed) {
    if (const nlohmann::json* data = json_helper::Member(*parsed, "data"))
      tree = NETMessageGet::makePostDataArray(*data);
    if (const nlohmann::json* pagination = json_helper::Member(*parsed, "pagination"))
      (void)json_helper::Bool(*pagination, "has_next_page");
  }
  if (streamed.size() != tree.size()) fuzz::Broken("streamed and parsed post counts differ");
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const PostData& a = *streamed[i];
    const PostData& b = *tree[i];
    if (!SameValue(a.dataID, b.dataID) || !SameValue(a.userID, b.userID) ||
        a.comment != b.comment || a.name != b.name || a.soundURL != b.soundURL ||
        a.cat_flag != b.cat_flag || a.comment_count != b.comment_count ||
        a.volumeMine != b.volumeMine || a.isFollow != b.isFollow)
      fuzz::Broken("streamed and parsed posts differ");
  }
  return 0;
}
