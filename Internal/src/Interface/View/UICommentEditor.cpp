/*
 * A toolbar holding a text field and a send button that moves with the keyboard and posts the
 * typed text on send. initWithFrame runs build() after construction; build records the first frame
 * that every keyboard move is measured from. Sending starts the grey indicator, ends editing, then
 * posts on a later main-loop turn and stops the indicator whatever the outcome.
 */
#include "Interface/View/UICommentEditor.h"

#include "Platform/base/dispatch.h"
#include "Platform/base/weak.h"
#include "Services/CommentData.h"
#include "Services/NETCommentPost.h"
#include "Services/UIGrayActivityIndicator.h"

namespace {
constexpr double kKeyboardDuration = 0.25;
}

UICommentEditor::UICommentEditor(const platform::Rect& frame) : platform::Toolbar(frame) {}

UICommentEditor::~UICommentEditor() {
  // The observer id stays 0 until build registers one, so an editor never built removes nothing.
  if (keyboardObserver_) platform::Keyboard::removeObserver(keyboardObserver_);
}

std::shared_ptr<UICommentEditor> UICommentEditor::initWithFrame(const platform::Rect& frame) {
  auto editor = std::make_shared<UICommentEditor>(frame);
  editor->build();
  return editor;
}

void UICommentEditor::build() {
  setBackgroundColor(platform::Color::darkGray());
  setBarTintColor(platform::Color::darkGray());
  // Taken before any keyboard move: place() always offsets from this frame, so repeated shows do
  // not stack.
  rectFirst = frame();

  textComment = std::make_shared<platform::TextField>(platform::Rect(0, 0, 236, 31));
  textComment->setBackgroundColor(platform::Color::white());
  textComment->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
  textComment->setReturnKeyType(platform::ReturnKeyType::Done);
  textComment->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(platform::SharedFrom(this)));
  textComment->setAccessibilityIdentifier("editor.text");

  buttonSend = platform::BarButtonItem::withTitle("送信", platform::BarButtonItem::Style::Bordered);
  buttonSend->setAccessibilityIdentifier("editor.send");
  buttonSend->setTarget(
      this, "onSend",
      platform::ActionFor<platform::BarButtonItem>(
          this, [](UICommentEditor& self, platform::BarButtonItem&) { self.onSend(); }));
  setItems({platform::BarButtonItem::withCustomView(textComment), buttonSend});
  indicator = UIGrayActivityIndicator::initWithParent(platform::SharedFrom(this));

  keyboardObserver_ = platform::Keyboard::addObserver(platform::BindWeak(
      this,
      [](UICommentEditor* self, platform::Keyboard::Event event, const platform::Rect& keyboard) {
        if (event == platform::Keyboard::Event::WillShow) self->keyboardWillShow(keyboard);
        if (event == platform::Keyboard::Event::WillHide) self->keyboardWillHide();
      }));
}

bool UICommentEditor::textFieldShouldReturn(platform::TextField& tf) {
  tf.resignFirstResponder();
  return true;
}

void UICommentEditor::place(double duration) {
  platform::View::animate(duration, platform::BindWeak(this, [](UICommentEditor* self) {
                            platform::Rect r = self->rectFirst;
                            // bottomConstraint is negative while the keyboard shows: a 216-point
                            // keyboard moves the bar up 216 points, and 0 puts it back.
                            r.origin.y += self->bottomConstraint;
                            self->setFrame(r);
                          }));
}

void UICommentEditor::keyboardWillShow(const platform::Rect& keyboardFrame) {
  bottomConstraint = -keyboardFrame.size.height;
  place(kKeyboardDuration);
}

void UICommentEditor::keyboardWillHide() {
  bottomConstraint = 0;
  place(kKeyboardDuration);
}

void UICommentEditor::onSend() {
  indicator->startAnimating();
  endEditing(true);
  // Deferring lets the indicator and the end of editing draw before the post, whose result is read
  // at once.
  platform::DispatchMainAsync(
      platform::BindWeak(this, [](UICommentEditor* self) { self->send(); }));
}

void UICommentEditor::send() {
  const std::string text = textComment->text();
  // Never an empty comment, and never without the comment it belongs to.
  if (commentData && !text.empty()) {
    commentData->comment = text;
    // The delegate hears only when the post reports success; the field keeps its text either way.
    if (NETCommentPost::postToServer(commentData) && delegateComment)
      delegateComment->requestAddComment(commentData);
  }
  // Reached on every path, empty text and missing commentData included, so the indicator started
  // in onSend always stops.
  indicator->stopAnimating();
}
