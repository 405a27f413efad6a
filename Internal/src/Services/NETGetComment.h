#pragma once
// One page (up to 100) of a post's comments: GET /comments/<post id>.json?limit=100&page=<n+1>.
// One object may serve page after page: cancel() stops the fetch under way, and a new
// requestComment cancels the previous one first, so only the latest page is ever answered.
#include <memory>
#include <vector>

#include "Services/NETBase.h"
#include "Services/PostData.h"

class CommentData;

class NETGetCommentDelegate {
 public:
  virtual ~NETGetCommentDelegate() = default;
  // The page, in the service's order; each comment's parent_id is the post's id.
  virtual void doneGetComment(const PostData::CommentPage& comments) = 0;
  // The reply did not say success.
  virtual void failedGetComment() {}
};

class NETGetComment : public NETBase {
 public:
  static constexpr int kLimit = 100;

  std::shared_ptr<PostData> parentData;
  // Held while a fetch is under way, released when it ends or is cancelled.
  std::shared_ptr<NETGetCommentDelegate> delegate;

  // Asks for page `page` (0-based) of `post`'s comments. A transport failure shows "Error" and
  // answers nothing.
  void requestComment(const std::shared_ptr<PostData>& post, int page,
                      std::shared_ptr<NETGetCommentDelegate> delegate);
  // Stops the fetch under way: nothing is answered for it.
  void cancel();

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;

  // The comments of a reply's "data" list (objects only, in order), each answering `parentId`.
  static PostData::CommentPage makeCommentPage(const nlohmann::json& data,
                                               const std::shared_ptr<nlohmann::json>& parentId);
};
