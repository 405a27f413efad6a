#pragma once
// The last row of the post detail: fetches the post's comments page by page (100 a page) and
// hands each page to its delegate; its text says whether comments are loading, all loaded or
// absent. An empty page ends the fetching for the post; a failed page is asked again only by a
// tap or the row's next fill.
#include <memory>

#include "Platform/ui/table_view.h"
#include "Services/NETGetComment.h"
#include "Services/PostData.h"

class UIMoreCellDelegate {
 public:
  virtual ~UIMoreCellDelegate() = default;
  // One page of comments in the service's order (empty when the service has no more).
  virtual void responseComment(const PostData::CommentPage& page) = 0;
};

class UIMoreCell : public platform::TableViewCell, public NETGetCommentDelegate {
 public:
  using platform::TableViewCell::TableViewCell;
  ~UIMoreCell() override;

  // A new row: centred text in the system font at 15 points; a tap asks for the next page.
  static std::shared_ptr<UIMoreCell> initWithStyle(Style style, const std::string& reuseIdentifier);

  // Applies the post: cancels any fetch, then shows "NotFoundComment", "NoMoreComment", or starts
  // fetching the next page. `ended`: the service already answered an empty page for this post.
  void setPostData(std::shared_ptr<PostData> post, bool ended = false);
  // Asks for the next page unless a fetch is under way, the post has no comments or all are here.
  void tapGesture();
  // The loaded comments number at least the post's count, or the service has no more.
  bool isFull() const;

  void doneGetComment(const PostData::CommentPage& comments) override;
  void failedGetComment() override;
  // The fetch's connection failed (the request has shown "Error").
  void failedConnection();

  std::shared_ptr<UIMoreCellDelegate> delegate() const { return delegate_.lock(); }
  // Not owned: the detail that holds the row.
  void setDelegate(std::weak_ptr<UIMoreCellDelegate> d) { delegate_ = std::move(d); }

  std::shared_ptr<NETGetComment> commentGetter;
  std::shared_ptr<PostData> postData;
  bool loading = false;
  bool ended = false;

 private:
  void setUp();
  void showText(const char* key);
  std::weak_ptr<UIMoreCellDelegate> delegate_;
};
