#pragma once
// Text fields and text views with editing: the first one tapped becomes first responder and
// brings up the keyboard stand-in; typed text goes through the delegate's change check one
// character at a time, as a keyboard sends it, and goes in at the caret; a paste or an input
// method's commit goes through it whole, as one edit. Ranges count UTF-16 units.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/text.h"
#include "Platform/ui/control.h"
#include "Platform/ui/scroll_view.h"

namespace platform {

struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

// The on-screen keyboard stand-in: shown while a text input is first responder.
class Keyboard {
 public:
  enum class Event { WillShow, DidShow, WillHide, DidHide };
  using Observer = std::function<void(Event, const Rect& frame)>;
  static constexpr double kHeight = 216;
  static bool isVisible();
  // The keyboard's frame in screen coordinates (its resting place when visible).
  static Rect frame();
  static std::uint64_t addObserver(Observer fn);
  static void removeObserver(std::uint64_t id);
  static void show();
  static void hide();
  static void reset();  // tests: hidden, no observers
};

// The blinking caret of the text input that is first responder. It is drawn only while enabled
// (the desktop window turns it on; headless pictures show none). It blinks on the main run loop's
// clock, redrawing only its own input, and shows steadily again after each key.
class TextCaret {
 public:
  static constexpr double kBlinkInterval = 0.5;
  static void setEnabled(bool enabled);
  static bool isEnabled();
  // True while the caret is in its shown phase.
  static bool isOn();
  static void reset();  // tests: disabled, no blinking
};

enum class KeyboardType {
  Default,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  EmailAddress
};
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& tf) { return true; }
  virtual void textFieldDidBeginEditing(TextField& tf) {}
  virtual bool textFieldShouldEndEditing(TextField& tf) { return true; }
  virtual void textFieldDidEndEditing(TextField& tf) {}
  virtual bool shouldChangeCharactersInRange(TextField& tf, const TextRange& range,
                                             const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& tf) { return true; }
  virtual bool textFieldShouldReturn(TextField& tf) { return true; }
};

class TextField : public Control {
 public:
  enum class BorderStyle { None, Line, Bezel, RoundedRect };

  TextField();
  explicit TextField(const Rect& frame);

  const std::string& text() const { return text_; }
  // Programmatic change: no delegate check, no editing-changed event.
  virtual void setText(std::string t);
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  virtual void setPlaceholder(std::optional<std::string> p);
  Font font() const { return font_; }
  void setFont(Font f);
  Color textColor() const { return textColor_; }
  void setTextColor(Color c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  BorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(BorderStyle b);
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s);
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool c) { clearsOnBeginEditing_ = c; }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  bool isEditing() const { return editing_; }

  // ---- the keyboard's input (the driver types through these)
  // Inserts at the caret, one character at a time; returns how many were accepted.
  std::size_t insertText(const std::string& text);
  // Puts `text` in at the caret as one edit (a paste, an input method's commit): the delegate's
  // change check sees it whole, once. Bytes that are not UTF-8 come in as U+FFFD. Returns whether
  // it went in as it is (a delegate may have put in something else itself).
  bool pasteText(const std::string& text);
  // Removes the character before the caret: the whole of what the user sees as one (an accented
  // letter, an emoji with its skin tone, a flag).
  void deleteBackward();
  // Removes the character after the caret, likewise (the Delete key).
  void deleteForward();
  // The caret, an empty range (UTF-16 units); at the end after setText.
  TextRange selectedRange() const;
  // Puts the caret at `range`'s location, kept within the text and off the middle of a character.
  void setSelectedRange(TextRange range);
  // Moves the caret by `characters` as the user sees them (negative: towards the start), within
  // the text.
  void moveCaret(int characters);
  // Puts the caret at the start or (`end`) the end of the text (the Home and End keys).
  void moveCaretToEdge(bool end);
  // The return key: asks the delegate, then sends editing-did-end-on-exit.
  void pressReturn();
  // The clear button.
  void clear();
  // Text changes (editing or programmatic) for observers such as floating placeholders.
  void setTextObserver(std::function<void()> fn) { textObserver_ = std::move(fn); }

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // A tap puts the caret where it falls in the text as shown when the touch began.
  void touchesBegan(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;
  std::string displayedText() const override;
  // Where the text goes in the bounds (borders and padding removed).
  virtual Rect textRectForBounds(const Rect& bounds) const;
  // Where the caret stands, in the field's coordinates.
  Rect caretRect() const;

 protected:
  virtual void textDidChange();

 private:
  // The text as laid out (a bullet a character for secure entry) and the caret's UTF-16 index in
  // it.
  std::string laidText(std::size_t* caretIndex) const;
  // While editing, a text too wide for the text rect is laid out on one line from its start and
  // scrolled sideways to keep the caret in view: how far its start lies left of the text rect.
  // None when the text is laid out as when not editing (it fits, or the field is not editing).
  std::optional<double> editingScroll() const;
  // After the caret or the text moved: the caret shows at once and stays in view.
  void caretMoved();
  // Replaces the text from byte `from` to byte `to` with `replacement` after asking the delegate,
  // and tells of the change; the caret ends after the replacement. False when the delegate
  // refused.
  bool replaceText(std::size_t from, std::size_t to, const std::string& replacement);
  // The caret position nearest to `p` (the field's coordinates) in the text as shown; none for
  // secure text.
  std::optional<std::size_t> caretIndexAt(const Point& p) const;
  std::optional<std::size_t> tappedIndex_;
  std::string text_;
  std::size_t caret_ = 0;  // byte offset into text_, on a character's start
  double scroll_ = 0;      // the last editingScroll(), kept while the caret stays in view
  std::optional<std::string> placeholder_;
  Font font_ = Font::systemFont(kLabelFontSize);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  BorderStyle borderStyle_ = BorderStyle::None;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  bool clearsOnBeginEditing_ = false;
  bool editing_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
  std::function<void()> textObserver_;
};

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& tv) { return true; }
  virtual void textViewDidBeginEditing(TextView& tv) {}
  virtual bool textViewShouldEndEditing(TextView& tv) { return true; }
  virtual void textViewDidEndEditing(TextView& tv) {}
  virtual bool shouldChangeTextInRange(TextView& tv, const TextRange& range,
                                       const std::string& replacement) {
    return true;
  }
  virtual void textViewDidChange(TextView& tv) {}
};

class TextView : public ScrollView {
 public:
  TextView();
  explicit TextView(const Rect& frame);

  const std::string& text() const { return text_; }
  virtual void setText(std::string t);
  Font font() const { return font_; }
  void setFont(Font f);
  Color textColor() const { return textColor_; }
  void setTextColor(Color c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool s) { selectable_ = s; }
  EdgeInsets textContainerInset() const { return textInset_; }
  void setTextContainerInset(EdgeInsets e);
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
  std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TextViewDelegate> d);
  bool isEditing() const { return editing_; }

  // Inserts at the caret, one character at a time ("\n" for the return key); returns how many
  // were accepted.
  std::size_t insertText(const std::string& text);
  // Puts `text` in at the caret as one edit, as in TextField.
  bool pasteText(const std::string& text);
  // Removes the character before the caret: the whole of what the user sees as one (an accented
  // letter, an emoji with its skin tone, a flag).
  void deleteBackward();
  // Removes the character after the caret, likewise (the Delete key).
  void deleteForward();
  // The caret, as in TextField.
  TextRange selectedRange() const;
  void setSelectedRange(TextRange range);
  void moveCaret(int characters);
  // Moves the caret `lines` lines as drawn down (negative: up), to the place nearest the column
  // it stood in when a run of such moves began, as the Up and Down keys do; above the first line
  // it goes to the start of the text, below the last to its end.
  void moveCaretLines(int lines);
  // Puts the caret at the start or (`end`) the end of the line it stands on as drawn, or of the
  // whole text (`wholeText`): the Home and End keys, with Ctrl.
  void moveCaretToEdge(bool end, bool wholeText);
  // Where the caret stands, in the text view's content coordinates.
  Rect caretRect() const;
  void setTextObserver(std::function<void()> fn) { textObserver_ = std::move(fn); }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // A tap puts the caret where it falls in the text (below the text, at its end).
  void touchesBegan(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  void layoutSubviews() override;
  std::string displayedText() const override { return text_; }

 protected:
  virtual void textDidChange();

 private:
  void updateContentSize();
  void caretMoved();
  // Replaces the text from byte `from` to byte `to` with `replacement` after asking the delegate;
  // the caret ends after the replacement. False when the delegate refused.
  bool replaceText(std::size_t from, std::size_t to, const std::string& replacement);
  TextStyle textStyle() const;
  // The caret position nearest to `p` (content coordinates).
  std::size_t caretIndexAt(const Point& p) const;
  std::optional<std::size_t> tappedIndex_;
  // Set while insertText takes in a run of characters.
  bool typingRun_ = false;
  // The column (content x) that a run of Up and Down moves keeps to; none outside such a run.
  std::optional<double> lineMoveX_;
  std::string text_;
  std::size_t caret_ = 0;  // byte offset into text_, on a character's start
  Font font_ = Font::systemFont(12);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true;
  bool selectable_ = true;
  EdgeInsets textInset_{8, 5, 8, 5};
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  bool editing_ = false;
  std::weak_ptr<TextViewDelegate> textDelegate_;
  std::function<void()> textObserver_;
};

// Splits UTF-8 text into its characters (code points), as keys send them; bytes that are not
// well-formed UTF-8 come out as U+FFFD, one for each broken sequence.
std::vector<std::string> SplitCharacters(const std::string& text);

}  // namespace platform
