#include "Interface/View/UICommentEditor.h"

#include "Platform/base/dispatch.h"
#include "Services/CommentData.h"
#include "Services/NETCommentPost.h"
#include "Services/UIGrayActivityIndicator.h"

namespace {
constexpr double kKeyboardDuration = 0.25;
}

UICommentEditor::UICommentEditor(const platform::Rect& frame) : platform::Toolbar(frame) {}

UICommentEditor::~UICommentEditor() {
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
  rectFirst = frame();
  std::weak_ptr<UICommentEditor> weak =
      std::static_pointer_cast<UICommentEditor>(shared_from_this());

  textComment = std::make_shared<platform::TextField>(platform::Rect(0, 0, 236, 31));
  textComment->setBackgroundColor(platform::Color::white());
  textComment->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
  textComment->setReturnKeyType(platform::ReturnKeyType::Done);
  textComment->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(weak.lock()));
  textComment->setAccessibilityIdentifier("editor.text");

  buttonSend = platform::BarButtonItem::withTitle("送信", platform::BarButtonItem::Style::Bordered);
  buttonSend->setAccessibilityIdentifier("editor.send");
  buttonSend->setTarget(this, "onSend", [weak](platform::BarButtonItem&) {
    if (auto s = weak.lock()) s->onSend();
  });
  setItems({platform::BarButtonItem::withCustomView(textComment), buttonSend});
  indicator = UIGrayActivityIndicator::initWithParent(shared_from_this());

  keyboardObserver_ = platform::Keyboard::addObserver(
      [weak](platform::Keyboard::Event event, const platform::Rect& keyboard) {
        auto s = weak.lock();
        if (!s) return;
        if (event == platform::Keyboard::Event::WillShow) s->keyboardWillShow(keyboard);
        if (event == platform::Keyboard::Event::WillHide) s->keyboardWillHide();
      });
}

bool UICommentEditor::textFieldShouldReturn(platform::TextField& tf) {
  tf.resignFirstResponder();
  return true;
}

void UICommentEditor::place(double duration) {
  std::weak_ptr<UICommentEditor> weak =
      std::static_pointer_cast<UICommentEditor>(shared_from_this());
  platform::View::animate(duration, [weak] {
    auto s = weak.lock();
    if (!s) return;
    platform::Rect r = s->rectFirst;
    r.origin.y += s->bottomConstraint;
    s->setFrame(r);
  });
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
  std::weak_ptr<UICommentEditor> weak =
      std::static_pointer_cast<UICommentEditor>(shared_from_this());
  platform::DispatchMainAsync([weak] {
    if (auto s = weak.lock()) s->send();
  });
}

void UICommentEditor::send() {
  const std::string text = textComment->text();
  // Never an empty comment, and never without the comment it belongs to.
  if (commentData && !text.empty()) {
    commentData->comment = text;
    if (NETCommentPost::postToServer(commentData) && delegateComment)
      delegateComment->requestAddComment(commentData);
  }
  indicator->stopAnimating();
}
