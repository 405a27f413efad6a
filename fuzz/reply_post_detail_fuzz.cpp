// The reply of GET /posts/<id>.json: one post, read as NETMessageGet reads it in detail mode.
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "fuzz/reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto reply = fuzz::ReadReply(bytes, size);
  if (!reply.success) return 0;
  static const nlohmann::json kEmptyObject = nlohmann::json::object();
  auto post = PostData::makePostDataFromJSON(reply.data->is_object() ? *reply.data : kEmptyObject);
  if (!post) fuzz::Broken("no post");
  if (post->userdata) (void)UserData::getCategoriesString(post->userdata->category, "_");
  return 0;
}
