#pragma once
// A bar for a text comment: a field and a send button ("送信") over a dark bar that rises with
// the keyboard. Sending posts the field's text as the comment of `commentData` and, once the
// service has it, hands the comment to `delegateComment`. Nothing is sent without a comment.
#include <cstdint>
#include <memory>

#include "Interface/View/UICommentEditorDelegate.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/toolbar.h"

class CommentData;
class UIGrayActivityIndicator;

class UICommentEditor : public platform::Toolbar, public platform::TextFieldDelegate {
 public:
  explicit UICommentEditor(const platform::Rect& frame);
  ~UICommentEditor() override;
  static std::shared_ptr<UICommentEditor> initWithFrame(const platform::Rect& frame);

  // Posts the text on the next turn of the main loop (the field's editing ends first).
  void onSend();
  bool textFieldShouldReturn(platform::TextField& tf) override;

  // The keyboard came or went: the bar moves up by its height or back.
  void keyboardWillShow(const platform::Rect& keyboardFrame);
  void keyboardWillHide();

  platform::Rect rectFirst;
  // How far the bar's bottom sits above its first place (minus the keyboard's height while shown).
  double bottomConstraint = 0;
  std::shared_ptr<platform::TextField> textComment;
  std::shared_ptr<platform::BarButtonItem> buttonSend;
  std::shared_ptr<UIGrayActivityIndicator> indicator;
  std::shared_ptr<UICommentEditorDelegate> delegateComment;
  std::shared_ptr<CommentData> commentData;

 private:
  void build();
  void send();
  void place(double duration);
  std::uint64_t keyboardObserver_ = 0;
};
