#pragma once
// The row of one voice comment in the post detail: the comment's photo (zoomed by a tap), the
// author's face, name and date, and a player bar of the comment's voice. The detail shows the
// delete button on the signed-in user's own comments.
#include <memory>
#include <string>

#include "Interface/View/UIPostDataFirstCell.h"

class CommentData;

class UICommentCell : public UIPostDataFirstCell {
 public:
  using UIPostDataFirstCell::UIPostDataFirstCell;

  // A new cell with its subviews, in detail mode.
  static std::shared_ptr<UICommentCell> initWithStyle(Style style,
                                                      const std::string& reuseIdentifier);

  // Fills the row; the list sets audioManager and soundIndex before, the delegate and the delete
  // button after.
  void setCommentData(std::shared_ptr<CommentData> comment);
  // Asks, then deletes the comment the question was about on the service and tells the delegate.
  // Nothing is sent for a comment without an id or one the list no longer holds.
  void onDelete() override;

  std::shared_ptr<CommentData> comment;
};
