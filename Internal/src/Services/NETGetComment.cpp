#include "Services/NETGetComment.h"

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Services/CommentData.h"
#include "Services/JSONHelper.h"

using nlohmann::json;

void NETGetComment::requestComment(const std::shared_ptr<PostData>& post, int page,
                                   std::shared_ptr<NETGetCommentDelegate> delegate) {
  cancel();
  parentData = post;
  this->delegate = std::move(delegate);
  const auto id = post && post->dataID ? json_helper::Text(*post->dataID) : std::nullopt;
  const std::string query = platform::Fmt("limit=%d&page=%d", kLimit, page + 1);
  if (!startConnection(MakeRequest("GET", Path("comments", id.value_or("")), query))) {
    // Not sent (a post without an id): the fetch ends as a refused one.
    if (auto target = std::move(this->delegate)) target->failedGetComment();
  }
}

void NETGetComment::cancel() {
  NETBase::cancel();
  delegate.reset();
}

void NETGetComment::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  // The fetch is over: the delegate may start the next page from its callback.
  connection.reset();
  auto target = std::move(delegate);
  if (!target) return;
  parseDataThen(
      [this, target](const json& payload) {
        target->doneGetComment(makeCommentPage(payload, parentData ? parentData->dataID : nullptr));
      },
      [target] { target->failedGetComment(); });
}

void NETGetComment::didFailWithError(const platform::Error& error) {
  // The frame has shown "Error"; the delegate hears nothing and is let go.
  delegate.reset();
}
