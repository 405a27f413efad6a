#pragma once
// The view of the post detail: a table of the post and its comment pages ending with the row
// that loads comments, a toolbar (play all, comment, like), and one list player for the voices
// of the post (item 0) and its comments (from item 1, in page and row order).
#include <cstdint>
#include <memory>

#include "Interface/View/UICommentEditorDelegate.h"
#include "Interface/View/UILikeButton.h"
#include "Interface/View/UIMoreCell.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/toolbar.h"
#include "Platform/ui/view.h"

class AudioManager;
class CommentData;
class PostData;

class UITablePostData : public platform::View,
                        public platform::TableViewDataSource,
                        public platform::TableViewDelegate,
                        public UICommentEditorDelegate,
                        public UIMoreCellDelegate,
                        public UIPostDataFirstCellDelegate,
                        public UILikeButtonDelegate {
 public:
  static constexpr double kRowHeight = 198;
  static constexpr double kToolbarHeight = 44;

  explicit UITablePostData(const platform::Rect& frame);
  ~UITablePostData() override;
  // A new view with its table, toolbar and list player.
  static std::shared_ptr<UITablePostData> initWithFrame(const platform::Rect& frame);

  // Stores the post, redraws, and becomes the like button's delegate.
  void setPostData(std::shared_ptr<PostData> post);
  // When shown: reloads the table and gives the post to the like button; always soundRefresh.
  void setPostDataInset();
  void setHidden(bool hidden);
  // Rebuilds the player items from the post and its comment pages.
  void soundRefresh();
  // The comment button: the record screen in comment mode, presented from the window's root.
  void onComment();
  // The play-all button: the post, then each comment in turn.
  void allPlay();
  void notifyDoLike() override;

  void responseComment(const PostData::CommentPage& page) override;
  void requestAddComment(const std::shared_ptr<CommentData>& comment) override;
  // The post row has no delete button here: nothing to do.
  void requestDeletePostData(UIPostDataFirstCell& cell,
                             const std::shared_ptr<PostData>& post) override;
  // A comment deleted on the service: removed from its page (the page too when it empties), then
  // the player items are rebuilt and the table reloaded.
  void requestDeletePostData(UIPostDataFirstCell& cell,
                             const std::shared_ptr<CommentData>& comment) override;
  bool hasComment(const std::shared_ptr<CommentData>& comment) override;

  // The player item of the comment at `row` of comment page `page`.
  std::int32_t itemNumber(int page, int row) const;

  int numberOfSectionsInTableView(platform::TableView& tv) override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override;
  std::optional<double> heightForHeaderInSection(platform::TableView& tv, int section) override {
    return 0;
  }
  std::optional<double> heightForFooterInSection(platform::TableView& tv, int section) override {
    return 0;
  }

  std::shared_ptr<PostData> postData;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::Toolbar> viewEditor;
  std::shared_ptr<UILikeButton> buttonLike;
  std::shared_ptr<AudioManager> audioManager;
  // The service answered an empty comment page: no more pages are asked for this opening.
  bool commentsEnded = false;

 private:
  void build();
  // Stops the voices of the application before the microphone is used.
  void silenceVoices();
  std::shared_ptr<UITablePostData> self();
  int pageCount() const;
  // The comments of `page` not listed yet (one without an id cannot be told apart: it is kept).
  PostData::CommentPage unlistedComments(const PostData::CommentPage& page) const;
  // The answer of the last page asked for again after `refilled` deletions.
  void refillLastPage(const PostData::CommentPage& page, std::int32_t refilled);
};
