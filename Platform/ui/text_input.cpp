#include "Platform/ui/text_input.h"

#include <algorithm>
#include <map>

#include "Platform/base/shared_state.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/screen.h"

namespace platform {

// ---------------------------------------------------------------- Keyboard

namespace {
struct KeyboardState {
  bool visible = false;
  std::map<std::uint64_t, Keyboard::Observer> observers;
  std::uint64_t next = 1;
};
KeyboardState& KB() {
  static KeyboardState s;
  return s;
}
void Notify(Keyboard::Event e) {
  auto observers = KB().observers;
  for (auto& [id, fn] : observers)
    if (KB().observers.count(id) && fn) fn(e, Keyboard::frame());
}
// A text input stays first responder only while it is in a window or stands alone in a test;
// the keyboard follows the first responder.
void SyncKeyboard() {
  auto fr = View::currentFirstResponder();
  bool want = fr && (dynamic_cast<TextField*>(fr.get()) || dynamic_cast<TextView*>(fr.get()));
  if (want)
    Keyboard::show();
  else
    Keyboard::hide();
}
}  // namespace

bool Keyboard::isVisible() { return KB().visible; }

Rect Keyboard::frame() {
  Rect s = Screen::bounds();
  return {0, s.height() - kHeight, s.width(), kHeight};
}

std::uint64_t Keyboard::addObserver(Observer fn) {
  auto id = KB().next++;
  KB().observers[id] = std::move(fn);
  return id;
}

void Keyboard::removeObserver(std::uint64_t id) { KB().observers.erase(id); }

void Keyboard::show() {
  if (KB().visible) return;
  Notify(Event::WillShow);
  KB().visible = true;
  Notify(Event::DidShow);
}

void Keyboard::hide() {
  if (!KB().visible) return;
  Notify(Event::WillHide);
  KB().visible = false;
  Notify(Event::DidHide);
}

void Keyboard::reset() {
  KB().visible = false;
  KB().observers.clear();
}

std::vector<std::string> SplitCharacters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

namespace {
// Removes the last character (code point) of UTF-8 text; returns the removed UTF-16 length.
std::size_t PopCharacter(std::string& t) {
  if (t.empty()) return 0;
  std::size_t i = t.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  std::size_t units = Utf16Length(t.substr(i));
  t.erase(i);
  return units;
}
}  // namespace

// ---------------------------------------------------------------- TextField

TextField::TextField() : TextField(Rect{}) {}
TextField::TextField(const Rect& frame) : Control(frame) {
  setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

void TextField::setText(std::string t) {
  text_ = std::move(t);
  textDidChange();
}

void TextField::setPlaceholder(std::optional<std::string> p) {
  placeholder_ = std::move(p);
  setNeedsDisplay();
}

void TextField::setFont(Font f) {
  font_ = f;
  setNeedsDisplay();
}
void TextField::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}
void TextField::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void TextField::setBorderStyle(BorderStyle b) {
  borderStyle_ = b;
  if (b == BorderStyle::RoundedRect && !backgroundColor()) setBackgroundColor(Color::white());
  setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool s) {
  secure_ = s;
  setNeedsDisplay();
}

void TextField::textDidChange() {
  setNeedsDisplay();
  if (textObserver_) textObserver_();
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  auto d = delegate_.lock();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  editing_ = true;
  if (clearsOnBeginEditing_ && !text_.empty()) setText("");
  SyncKeyboard();
  if (auto dd = delegate_.lock()) dd->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  setNeedsDisplay();
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  auto d = delegate_.lock();
  if (d && !d->textFieldShouldEndEditing(*this)) return false;
  Control::resignFirstResponder();
  editing_ = false;
  SyncKeyboard();
  if (auto dd = delegate_.lock()) dd->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  setNeedsDisplay();
  return true;
}

std::size_t TextField::insertText(const std::string& text) {
  if (!editing_ && !becomeFirstResponder()) return 0;
  auto keep = shared_from_this();
  std::size_t accepted = 0;
  for (const auto& ch : SplitCharacters(text)) {
    if (ch == "\n") {
      pressReturn();
      continue;
    }
    TextRange range{Utf16Length(text_), 0};
    auto d = delegate_.lock();
    if (d && !d->shouldChangeCharactersInRange(*this, range, ch)) continue;
    text_ += ch;
    ++accepted;
    textDidChange();
    sendActionsForControlEvents(ControlEventEditingChanged);
  }
  return accepted;
}

void TextField::deleteBackward() {
  if (text_.empty()) return;
  auto keep = shared_from_this();
  std::string probe = text_;
  std::size_t units = PopCharacter(probe);
  TextRange range{Utf16Length(probe), units};
  auto d = delegate_.lock();
  if (d && !d->shouldChangeCharactersInRange(*this, range, "")) return;
  text_ = probe;
  textDidChange();
  sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::pressReturn() {
  auto keep = shared_from_this();
  auto d = delegate_.lock();
  if (d && !d->textFieldShouldReturn(*this)) return;
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::clear() {
  auto d = delegate_.lock();
  if (d && !d->textFieldShouldClear(*this)) return;
  setText("");
  sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::touchesEnded(const Touches& t) {
  Control::touchesEnded(t);
  if (isEnabled()) becomeFirstResponder();
}

Rect TextField::textRectForBounds(const Rect& b) const {
  double pad = borderStyle_ == BorderStyle::None ? 0 : 7;
  return b.insetBy(pad, 0);
}

void TextField::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  switch (borderStyle_) {
    case BorderStyle::RoundedRect:
      ctx.setStrokeColor(Color::white(0.8));
      ctx.setLineWidth(0.5);
      ctx.beginPath();
      ctx.addRoundedRect(b.insetBy(0.25, 0.25), 5);
      ctx.strokePath();
      break;
    case BorderStyle::Line:
    case BorderStyle::Bezel:
      ctx.setStrokeColor(Color::black());
      ctx.setLineWidth(1);
      ctx.strokeRect(b.insetBy(0.5, 0.5));
      break;
    default:
      break;
  }
  Rect tr = textRectForBounds(b);
  TextStyle style;
  style.font = font_;
  style.alignment = alignment_;
  style.lineBreak = LineBreakMode::TruncateTail;
  std::string shown = text_;
  if (secure_) {
    shown.clear();
    for (std::size_t i = 0; i < SplitCharacters(text_).size(); ++i) shown += "\u2022";
  }
  if (shown.empty()) {
    if (!placeholder_ || placeholder_->empty()) return;
    shown = *placeholder_;
    style.color = Color::white(0.7);
  } else {
    style.color = isEnabled() ? textColor_ : textColor_.withAlpha(textColor_.a * 0.5);
  }
  double h = MeasureText(shown, style, tr.width()).height;
  ctx.save();
  ctx.clipToRect(b);
  ctx.drawText(shown, Rect{tr.x(), tr.y() + (tr.height() - h) / 2, tr.width(), h}, style);
  ctx.restore();
}

Size TextField::sizeThatFits(const Size& size) const {
  TextStyle style;
  style.font = font_;
  Size s = MeasureText(text_.empty() ? placeholder_.value_or(" ") : text_, style, 0);
  double pad = borderStyle_ == BorderStyle::None ? 0 : 14;
  return {s.width + pad, std::max(s.height + 4, 30.0)};
}

std::string TextField::displayedText() const {
  if (!text_.empty()) return secure_ ? std::string() : text_;
  return placeholder_.value_or("");
}

// ---------------------------------------------------------------- TextView

TextView::TextView() : TextView(Rect{}) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::white());
  setAlwaysBounceVertical(false);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
  textDelegate_ = d;
  std::weak_ptr<ScrollViewDelegate> sd;
  if (auto locked = d.lock()) sd = std::static_pointer_cast<ScrollViewDelegate>(locked);
  ScrollView::setDelegate(sd);
}

void TextView::setText(std::string t) {
  text_ = std::move(t);
  textDidChange();
}

void TextView::setFont(Font f) {
  font_ = f;
  updateContentSize();
  setNeedsDisplay();
}
void TextView::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}
void TextView::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void TextView::setTextContainerInset(EdgeInsets e) {
  textInset_ = e;
  updateContentSize();
  setNeedsDisplay();
}

void TextView::textDidChange() {
  updateContentSize();
  setNeedsDisplay();
  if (textObserver_) textObserver_();
}

void TextView::updateContentSize() {
  TextStyle style;
  style.font = font_;
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  double w = bounds().width() - textInset_.left - textInset_.right;
  Size s = MeasureText(text_.empty() ? " " : text_, style, std::max(1.0, w));
  setContentSize({bounds().width(), s.height + textInset_.top + textInset_.bottom});
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateContentSize();
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  auto d = textDelegate_.lock();
  if (d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!ScrollView::becomeFirstResponder()) return false;
  editing_ = true;
  SyncKeyboard();
  if (auto dd = textDelegate_.lock()) dd->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  auto d = textDelegate_.lock();
  if (d && !d->textViewShouldEndEditing(*this)) return false;
  ScrollView::resignFirstResponder();
  editing_ = false;
  SyncKeyboard();
  if (auto dd = textDelegate_.lock()) dd->textViewDidEndEditing(*this);
  return true;
}

std::size_t TextView::insertText(const std::string& text) {
  if (!editing_ && !becomeFirstResponder()) return 0;
  auto keep = shared_from_this();
  std::size_t accepted = 0;
  for (const auto& ch : SplitCharacters(text)) {
    TextRange range{Utf16Length(text_), 0};
    auto d = textDelegate_.lock();
    if (d && !d->shouldChangeTextInRange(*this, range, ch)) continue;
    text_ += ch;
    ++accepted;
    textDidChange();
    if (auto dd = textDelegate_.lock()) dd->textViewDidChange(*this);
  }
  return accepted;
}

void TextView::deleteBackward() {
  if (text_.empty()) return;
  auto keep = shared_from_this();
  std::string probe = text_;
  std::size_t units = PopCharacter(probe);
  TextRange range{Utf16Length(probe), units};
  auto d = textDelegate_.lock();
  if (d && !d->shouldChangeTextInRange(*this, range, "")) return;
  text_ = probe;
  textDidChange();
  if (auto dd = textDelegate_.lock()) dd->textViewDidChange(*this);
}

void TextView::touchesEnded(const Touches& t) {
  if (editable_) becomeFirstResponder();
  ScrollView::touchesEnded(t);
}

void TextView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (text_.empty()) return;
  TextStyle style;
  style.font = font_;
  style.color = textColor_;
  style.alignment = alignment_;
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  Rect b{0, 0, bounds().width(), contentSize().height};
  ctx.drawText(text_, b.inset(textInset_), style);
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 =
    platform::RegisterReset(platform::ResetGroup::Platform, platform::Keyboard::reset);
}  // namespace
