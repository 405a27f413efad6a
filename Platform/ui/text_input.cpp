#include "Platform/ui/text_input.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"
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
  struct Tag;
  return PlatformValue<Tag, KeyboardState>();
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
  View::markDisplayChanged();
  Notify(Event::DidShow);
}

void Keyboard::hide() {
  if (!KB().visible) return;
  Notify(Event::WillHide);
  KB().visible = false;
  View::markDisplayChanged();
  Notify(Event::DidHide);
}

void Keyboard::reset() {
  KB().visible = false;
  KB().observers.clear();
}

namespace {
// How many bytes of the well-formed UTF-8 sequence that begins at `i` are there (the whole
// sequence when it is complete), and how many it needs; a byte that begins none needs 1 and has
// 0. Overlong forms, surrogates and values above U+10FFFF are not well formed.
std::pair<std::size_t, std::size_t> Utf8SequenceAt(const std::string& t, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(t[i]);
  if (c < 0x80) return {1, 1};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {0, 1};
  }
  std::size_t have = 1;
  for (; have < need && i + have < t.size(); ++have) {
    const unsigned char b = static_cast<unsigned char>(t[i + have]);
    if (have == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
  }
  return {have, need};
}
}  // namespace

std::vector<std::string> SplitCharacters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    auto [have, need] = Utf8SequenceAt(text, i);
    if (have == need) {
      out.push_back(text.substr(i, have));
      i += have;
    } else {
      // Bytes that make no character (text from outside that is not UTF-8): each broken
      // sequence is one replacement character, so no text ever holds half a character.
      out.emplace_back("\xEF\xBF\xBD");
      i += std::max<std::size_t>(have, 1);
    }
  }
  return out;
}

namespace {
// The text as whole characters, each broken sequence one replacement character.
std::string WellFormed(const std::string& text) {
  std::string whole;
  whole.reserve(text.size());
  for (const auto& ch : SplitCharacters(text)) whole += ch;
  return whole;
}
}  // namespace

// ---------------------------------------------------------------- the caret

namespace {
struct CaretState {
  bool enabled = false;
  bool on = true;
  std::shared_ptr<Timer> timer;
  std::weak_ptr<View> owner;
};
CaretState& Caret() {
  struct Tag;
  return PlatformValue<Tag, CaretState>();
}
void StopBlinking() {
  auto& c = Caret();
  if (c.timer) c.timer->invalidate();
  c.timer.reset();
  c.owner.reset();
  c.on = true;
}
// Shows the caret of `input` steadily and starts its blinking over (after a key, a move or a
// new first responder).
void RestartCaret(View& input) {
  auto& c = Caret();
  StopBlinking();
  input.setNeedsDisplay();
  if (!c.enabled) return;
  c.owner = input.weak_from_this();
  c.timer = Timer::schedule(TextCaret::kBlinkInterval, true, [] {
    auto& state = Caret();
    auto owner = state.owner.lock();
    if (!owner || !owner->isFirstResponder()) {
      StopBlinking();
      return;
    }
    state.on = !state.on;
    owner->setNeedsDisplay();
  });
}
void EndCaret(View& input) {
  if (Caret().owner.lock().get() == &input) StopBlinking();
  input.setNeedsDisplay();
}
bool CaretShownIn(const View& input) {
  return Caret().enabled && Caret().on && input.isFirstResponder();
}
const Color kCaretColor = Color::rgb255(66, 107, 242);
constexpr double kCaretWidth = 2;
// One line laid from its start, neither wrapped nor cut: a field's text while it scrolls.
TextStyle OneLineStyle(const Font& font, const Color& color) {
  TextStyle style;
  style.font = font;
  style.color = color;
  style.lineBreak = LineBreakMode::Clip;
  return style;
}

// The arrows move over whole characters as the user sees them (an accented letter, an emoji with
// its skin tone, a flag), never into one.
std::size_t MovedCaret(const std::string& t, std::size_t caret, int characters) {
  for (; characters > 0; --characters) caret = NextCursorPosition(t, caret);
  for (; characters < 0; ++characters) caret = PreviousCursorPosition(t, caret);
  return caret;
}
// The byte offset of a UTF-16 location, moved back to the start of the character it falls in.
std::size_t CaretAt(const std::string& t, std::size_t utf16) {
  std::size_t byte = std::min(ByteOffsetOfUtf16(t, utf16), t.size());
  while (byte > 0 && byte < t.size() && (static_cast<unsigned char>(t[byte]) & 0xC0) == 0x80)
    --byte;
  return byte;
}
}  // namespace

void TextCaret::setEnabled(bool enabled) {
  auto& c = Caret();
  if (c.enabled == enabled) return;
  c.enabled = enabled;
  StopBlinking();
  auto fr = View::currentFirstResponder();
  if (fr && (dynamic_cast<TextField*>(fr.get()) || dynamic_cast<TextView*>(fr.get()))) {
    if (enabled)
      RestartCaret(*fr);
    else
      fr->setNeedsDisplay();
  }
}
bool TextCaret::isEnabled() { return Caret().enabled; }
bool TextCaret::isOn() { return Caret().on; }
void TextCaret::reset() {
  StopBlinking();
  Caret().enabled = false;
}

// ---------------------------------------------------------------- TextField

TextField::TextField() : TextField(Rect{}) {}
TextField::TextField(const Rect& frame) : Control(frame) {
  setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

void TextField::setText(std::string t) {
  text_ = std::move(t);
  caret_ = text_.size();
  textDidChange();
  if (editing_) scroll_ = editingScroll().value_or(0);
}

TextRange TextField::selectedRange() const { return {Utf16OffsetOfByte(text_, caret_), 0}; }

void TextField::setSelectedRange(TextRange range) {
  caret_ = CaretAt(text_, range.location);
  caretMoved();
}

void TextField::moveCaret(int characters) {
  caret_ = MovedCaret(text_, caret_, characters);
  caretMoved();
}

void TextField::moveCaretToEdge(bool end) {
  caret_ = end ? text_.size() : 0;
  caretMoved();
}

void TextField::caretMoved() {
  if (!isFirstResponder()) return;
  scroll_ = editingScroll().value_or(0);
  RestartCaret(*this);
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
  caretMoved();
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
  scroll_ = 0;
  EndCaret(*this);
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
    caret_ = std::min(caret_, text_.size());
    TextRange range{Utf16OffsetOfByte(text_, caret_), 0};
    auto d = delegate_.lock();
    if (d && !d->shouldChangeCharactersInRange(*this, range, ch)) continue;
    // The delegate may have changed the text; the caret stays within it.
    caret_ = std::min(caret_, text_.size());
    text_.insert(caret_, ch);
    caret_ += ch.size();
    ++accepted;
    textDidChange();
    sendActionsForControlEvents(ControlEventEditingChanged);
  }
  caretMoved();
  return accepted;
}

bool TextField::pasteText(const std::string& text) {
  if (!editing_ && !becomeFirstResponder()) return false;
  const std::string whole = WellFormed(text);
  if (whole.empty()) return false;
  caret_ = std::min(caret_, text_.size());
  return replaceText(caret_, caret_, whole);
}

void TextField::deleteBackward() {
  caret_ = std::min(caret_, text_.size());
  if (caret_ == 0) return;
  replaceText(PreviousCursorPosition(text_, caret_), caret_, "");
}

void TextField::deleteForward() {
  caret_ = std::min(caret_, text_.size());
  if (caret_ == text_.size()) return;
  replaceText(caret_, NextCursorPosition(text_, caret_), "");
}

bool TextField::replaceText(std::size_t from, std::size_t to, const std::string& replacement) {
  auto keep = shared_from_this();
  TextRange range{Utf16OffsetOfByte(text_, from), Utf16Length(text_.substr(from, to - from))};
  auto d = delegate_.lock();
  if (d && !d->shouldChangeCharactersInRange(*this, range, replacement)) return false;
  // The delegate may have changed the text; the edit stays within it.
  from = std::min(from, text_.size());
  to = std::clamp(to, from, text_.size());
  text_.replace(from, to - from, replacement);
  caret_ = from + replacement.size();
  textDidChange();
  sendActionsForControlEvents(ControlEventEditingChanged);
  caretMoved();
  return true;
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

std::optional<std::size_t> TextField::caretIndexAt(const Point& p) const {
  if (secure_) return std::nullopt;
  const Rect tr = textRectForBounds(bounds());
  if (auto scroll = editingScroll()) {
    const TextStyle style = OneLineStyle(font_, textColor_);
    const double h = MeasureText(text_, style, 0).height;
    return CaretIndexAtPoint(text_, style, 0,
                             {p.x - tr.x() + *scroll, p.y - (tr.y() + (tr.height() - h) / 2)});
  }
  TextStyle style;
  style.font = font_;
  style.alignment = alignment_;
  style.lineBreak = LineBreakMode::TruncateTail;
  const double h = MeasureText(text_, style, tr.width()).height;
  return CaretIndexAtPoint(text_, style, tr.width(),
                           {p.x - tr.x(), p.y - (tr.y() + (tr.height() - h) / 2)});
}

void TextField::touchesBegan(const Touches& t) {
  // Where the touch falls in the text as it is shown now: what the screen does before the touch
  // ends (a tap elsewhere that ends the editing, a form moved out of the keyboard's way) does not
  // move it.
  tappedIndex_ = t.empty() ? std::nullopt : caretIndexAt(t.front().locationInView(this));
  Control::touchesBegan(t);
}

void TextField::touchesCancelled(const Touches& t) {
  tappedIndex_.reset();
  Control::touchesCancelled(t);
}

void TextField::touchesEnded(const Touches& t) {
  const auto tapped = std::exchange(tappedIndex_, std::nullopt);
  Control::touchesEnded(t);
  if (isEnabled()) becomeFirstResponder();
  // A tap puts the caret where it fell in the text.
  if (editing_ && tapped) setSelectedRange({*tapped, 0});
}

Rect TextField::textRectForBounds(const Rect& b) const {
  double pad = borderStyle_ == BorderStyle::None ? 0 : 7;
  return b.insetBy(pad, 0);
}

void TextField::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  switch (borderStyle_) {
    case BorderStyle::RoundedRect:
      // The field paints its own white inside the rounded border: what lies behind it shows
      // in the corners.
      ctx.setFillColor(Color::white());
      ctx.beginPath();
      ctx.addRoundedRect(b.insetBy(0.25, 0.25), 5);
      ctx.fillPath();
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
  std::string shown = laidText(nullptr);
  if (shown.empty()) {
    shown = placeholder_.value_or("");
    style.color = Color::white(0.7);
  } else {
    style.color = isEnabled() ? textColor_ : textColor_.withAlpha(textColor_.a * 0.5);
  }
  ctx.save();
  ctx.clipToRect(b);
  if (auto scroll = editingScroll()) {
    // The whole line, scrolled, cut at the text rect's sides.
    style = OneLineStyle(font_, style.color);
    const Size s = MeasureText(shown, style, 0);
    ctx.save();
    ctx.clipToRect({tr.x(), b.y(), tr.width(), b.height()});
    ctx.drawText(shown,
                 Rect{tr.x() - *scroll, tr.y() + (tr.height() - s.height) / 2, s.width, s.height},
                 style);
    ctx.restore();
  } else if (!shown.empty()) {
    double h = MeasureText(shown, style, tr.width()).height;
    ctx.drawText(shown, Rect{tr.x(), tr.y() + (tr.height() - h) / 2, tr.width(), h}, style);
  }
  if (CaretShownIn(*this)) {
    ctx.setFillColor(kCaretColor);
    ctx.fillRect(caretRect());
  }
  ctx.restore();
}

std::string TextField::laidText(std::size_t* caretIndex) const {
  const std::size_t caret = std::min(caret_, text_.size());
  if (!secure_) {
    if (caretIndex) *caretIndex = Utf16OffsetOfByte(text_, caret);
    return text_;
  }
  // Secure text shows one bullet a character; the caret counts characters there.
  if (caretIndex) *caretIndex = SplitCharacters(text_.substr(0, caret)).size();
  std::string laid;
  for (std::size_t i = 0; i < SplitCharacters(text_).size(); ++i) laid += "\u2022";
  return laid;
}

std::optional<double> TextField::editingScroll() const {
  if (!editing_ || text_.empty()) return std::nullopt;
  std::size_t index = 0;
  const std::string laid = laidText(&index);
  const double room = textRectForBounds(bounds()).width();
  const TextStyle style = OneLineStyle(font_, textColor_);
  const double width = MeasureText(laid, style, 0).width;
  if (width + kCaretWidth <= room) return std::nullopt;
  // The least scrolling that shows the caret (and room for it at the end); never past the end.
  const double caretX = CaretRectAtIndex(laid, style, 0, index).x();
  const double least = std::max(0.0, caretX + kCaretWidth - room);
  const double most = std::max(least, std::min(caretX, width + kCaretWidth - room));
  return std::clamp(scroll_, least, most);
}

Rect TextField::caretRect() const {
  Rect tr = textRectForBounds(bounds());
  std::size_t index = 0;
  const std::string laid = laidText(&index);
  Rect c;
  double h = 0;
  if (auto scroll = editingScroll()) {
    const TextStyle style = OneLineStyle(font_, textColor_);
    c = CaretRectAtIndex(laid, style, 0, index);
    c.origin.x -= *scroll;
    h = MeasureText(laid, style, 0).height;
  } else {
    TextStyle style;
    style.font = font_;
    style.alignment = alignment_;
    style.lineBreak = LineBreakMode::TruncateTail;
    c = CaretRectAtIndex(laid, style, tr.width(), index);
    h = laid.empty() ? c.height() : MeasureText(laid, style, tr.width()).height;
  }
  const double x = std::clamp(tr.x() + c.x() - kCaretWidth / 2, tr.x() - kCaretWidth / 2,
                              tr.maxX() - kCaretWidth / 2);
  return {x, tr.y() + (tr.height() - h) / 2 + c.y(), kCaretWidth, c.height()};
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
  caret_ = text_.size();
  lineMoveX_.reset();
  textDidChange();
}

TextRange TextView::selectedRange() const { return {Utf16OffsetOfByte(text_, caret_), 0}; }

void TextView::setSelectedRange(TextRange range) {
  caret_ = CaretAt(text_, range.location);
  caretMoved();
}

void TextView::moveCaret(int characters) {
  caret_ = MovedCaret(text_, caret_, characters);
  caretMoved();
}

void TextView::moveCaretToEdge(bool end, bool wholeText) {
  if (wholeText) {
    caret_ = end ? text_.size() : 0;
    caretMoved();
    return;
  }
  // The caret's line as drawn: the place nearest its far left or far right.
  const Rect c = caretRect();
  const Point edge{end ? bounds().width() * 2 + 1 : -1.0, c.y() + c.height() / 2};
  caret_ = CaretAt(text_, caretIndexAt(edge));
  // The end of a line the text wraps is the start of the next: the caret stays before the
  // character the line breaks after.
  if (end && caret_ > 0 && caretRect().y() > c.y()) caret_ = PreviousCursorPosition(text_, caret_);
  caretMoved();
}

void TextView::caretMoved() {
  lineMoveX_.reset();
  if (!isFirstResponder()) return;
  RestartCaret(*this);
  // The caret's line comes into view.
  Rect c = caretRect();
  if (bounds().height() > 0) scrollRectToVisible(c.insetBy(0, -textInset_.bottom), false);
}

TextStyle TextView::textStyle() const {
  TextStyle style;
  style.font = font_;
  style.color = textColor_;
  style.alignment = alignment_;
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  return style;
}

Rect TextView::caretRect() const {
  Rect area = Rect{0, 0, bounds().width(), contentSize().height}.inset(textInset_);
  Rect c = CaretRectAtIndex(text_, textStyle(), area.width(),
                            Utf16OffsetOfByte(text_, std::min(caret_, text_.size())));
  const double x = std::clamp(area.x() + c.x() - kCaretWidth / 2, 0.0, std::max(0.0, area.maxX()));
  return {x, area.y() + c.y(), kCaretWidth, c.height()};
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
  // While a run of characters goes in, the text is laid out once after the last of them.
  if (!typingRun_) updateContentSize();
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
  RestartCaret(*this);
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
  EndCaret(*this);
  SyncKeyboard();
  if (auto dd = textDelegate_.lock()) dd->textViewDidEndEditing(*this);
  return true;
}

std::size_t TextView::insertText(const std::string& text) {
  if (!editing_ && !becomeFirstResponder()) return 0;
  auto keep = shared_from_this();
  std::size_t accepted = 0;
  {
    // A paste goes in character by character as typing does, but laying out the whole text
    // again after each character would take time that grows with the square of its length.
    typingRun_ = true;
    struct RunEnds {
      bool& flag;
      ~RunEnds() { flag = false; }
    } runEnds{typingRun_};
    for (const auto& ch : SplitCharacters(text)) {
      caret_ = std::min(caret_, text_.size());
      TextRange range{Utf16OffsetOfByte(text_, caret_), 0};
      auto d = textDelegate_.lock();
      if (d && !d->shouldChangeTextInRange(*this, range, ch)) continue;
      caret_ = std::min(caret_, text_.size());
      text_.insert(caret_, ch);
      caret_ += ch.size();
      ++accepted;
      textDidChange();
      if (auto dd = textDelegate_.lock()) dd->textViewDidChange(*this);
    }
  }
  updateContentSize();
  caretMoved();
  return accepted;
}

bool TextView::pasteText(const std::string& text) {
  if (!editing_ && !becomeFirstResponder()) return false;
  const std::string whole = WellFormed(text);
  if (whole.empty()) return false;
  caret_ = std::min(caret_, text_.size());
  return replaceText(caret_, caret_, whole);
}

void TextView::deleteBackward() {
  caret_ = std::min(caret_, text_.size());
  if (caret_ == 0) return;
  replaceText(PreviousCursorPosition(text_, caret_), caret_, "");
}

void TextView::deleteForward() {
  caret_ = std::min(caret_, text_.size());
  if (caret_ == text_.size()) return;
  replaceText(caret_, NextCursorPosition(text_, caret_), "");
}

bool TextView::replaceText(std::size_t from, std::size_t to, const std::string& replacement) {
  auto keep = shared_from_this();
  TextRange range{Utf16OffsetOfByte(text_, from), Utf16Length(text_.substr(from, to - from))};
  auto d = textDelegate_.lock();
  if (d && !d->shouldChangeTextInRange(*this, range, replacement)) return false;
  // The delegate may have changed the text; the edit stays within it.
  from = std::min(from, text_.size());
  to = std::clamp(to, from, text_.size());
  text_.replace(from, to - from, replacement);
  caret_ = from + replacement.size();
  textDidChange();
  if (auto dd = textDelegate_.lock()) dd->textViewDidChange(*this);
  caretMoved();
  return true;
}

void TextView::moveCaretLines(int lines) {
  if (lines == 0) return;
  const Rect c = caretRect();
  const double x = lineMoveX_.value_or(c.x() + kCaretWidth / 2);
  const Rect area = Rect{0, 0, bounds().width(), contentSize().height}.inset(textInset_);
  const double y = c.y() + c.height() / 2 + lines * c.height();
  if (y < area.y())
    caret_ = 0;
  else
    caret_ = CaretAt(text_, caretIndexAt({x, y}));
  caretMoved();
  // The column stays for the next Up or Down, though a short line moved the caret left of it.
  lineMoveX_ = x;
}

std::size_t TextView::caretIndexAt(const Point& p) const {
  const Rect area = Rect{0, 0, bounds().width(), contentSize().height}.inset(textInset_);
  const Point inText{p.x - area.x(), p.y - area.y()};
  // Below the text: its end.
  if (inText.y >= MeasureText(text_, textStyle(), area.width()).height) return Utf16Length(text_);
  return CaretIndexAtPoint(text_, textStyle(), area.width(), inText);
}

void TextView::touchesBegan(const Touches& t) {
  // Where the touch falls in the text (the text view's coordinates are its content's), taken as
  // it begins: a screen may move the text view before the touch ends.
  tappedIndex_ = t.empty()
                     ? std::nullopt
                     : std::optional<std::size_t>(caretIndexAt(t.front().locationInView(this)));
  ScrollView::touchesBegan(t);
}

void TextView::touchesCancelled(const Touches& t) {
  tappedIndex_.reset();
  ScrollView::touchesCancelled(t);
}

void TextView::touchesEnded(const Touches& t) {
  const auto tapped = std::exchange(tappedIndex_, std::nullopt);
  if (editable_) becomeFirstResponder();
  // A tap puts the caret where it fell in the text.
  if (isFirstResponder() && tapped) setSelectedRange({*tapped, 0});
  ScrollView::touchesEnded(t);
}

void TextView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (!text_.empty()) {
    Rect b{0, 0, bounds().width(), contentSize().height};
    ctx.drawText(text_, b.inset(textInset_), textStyle());
  }
  if (CaretShownIn(*this)) {
    ctx.setFillColor(kCaretColor);
    ctx.fillRect(caretRect());
  }
}

}  // namespace platform
