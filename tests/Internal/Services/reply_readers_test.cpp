#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Services/CommentData.h"
#include "Services/JSONHelper.h"
#include "Services/NETBase.h"
#include "Services/NETGetComment.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"

namespace {

platform::Bytes BytesOf(const std::string& text) {
  return platform::Bytes(text.begin(), text.end());
}

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A post list reply whose only post's "id" is `id`.
std::string ListWithId(const std::string& id) {
  return R"({"success": true, "data": [{"id": )" + id + "}]}";
}

}  // namespace

// Copying or comparing a value nested a hundred thousand deep overflows the stack: such a reply
// reads as no JSON at all, while a reply of ordinary depth and texts full of brackets still read.
TEST(ReplyReaders, NestingDepthIsBounded) {
  const int limit = json_helper::kMaxNesting;
  struct Case {
    const char* name;
    std::string reply;
    bool readable;
  } cases[] = {
      {"deep post id", ListWithId(Nested(100000)), false},
      {"deep user id",
       R"({"success": true, "data": [{"id": 1, "user": {"id": )" + Nested(100000) + "}}]}", false},
      {"deep reply", Nested(100000), false},
      {"unclosed", std::string(100000, '{'), false},
      // The reply object and the list take two levels.
      {"at the limit", ListWithId(Nested(limit - 3)), true},
      {"one past the limit", ListWithId(Nested(limit - 2)), false},
      {"brackets in texts", ListWithId(R"("[{\"[)" + std::string(1000, '[') + "\""), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = BytesOf(c.reply);
    auto parsed = NETBase::ParseReply(bytes);
    EXPECT_EQ(parsed != nullptr, c.readable);
    const auto streamed = NETMessageGet::makePostDataArrayFromReply(bytes);
    EXPECT_EQ(streamed.size(), c.readable ? 1u : 0u);
    if (!parsed) continue;
    const auto posts = NETMessageGet::makePostDataArray((*parsed)["data"]);
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_TRUE(posts[0]->dataID && streamed[0]->dataID);
    EXPECT_EQ(*posts[0]->dataID, *streamed[0]->dataID);
    const auto comments = NETGetComment::makeCommentPage((*parsed)["data"], nullptr);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(*comments[0]->data_id, *posts[0]->dataID);
  }
  // The text with its brackets is read whole.
  auto parsed = NETBase::ParseReply(BytesOf(ListWithId(R"("[{\"[")")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["data"][0]["id"], nlohmann::json("[{\"["));
}
