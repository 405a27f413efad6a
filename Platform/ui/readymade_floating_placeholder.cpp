/*
 * Two text inputs, a single-line field and a multi-line view, each owning a small gray bold label
 * that shows the placeholder above the text once the text is non-empty. update(), which runs after
 * placeholder and text changes and on waking from a nib, sets that label's text and visibility.
 * While the label shows, the field shifts its text rect down and the view raises its top container
 * inset; the view also draws its own placeholder while its text is empty. The label is added as a
 * subview lazily, on the first willAccessSubviews call made once the input is held by a
 * shared_ptr.
 */
#include "Platform/ui/readymade_floating_placeholder.h"

#include "Platform/graphics/drawing_context.h"

namespace platform {

namespace {
// Height of the floating label strip; the field gives up half of it from its text rect, while the
// view adds all of it to its top inset.
constexpr double kFloatHeight = 14;

std::shared_ptr<Label> MakeFloatingLabel() {
  auto l = std::make_shared<Label>();
  l->setFont(Font::boldSystemFont(11));
  l->setTextColor(Color::gray());
  // Starts hidden; update() shows it only when there is text and a non-empty placeholder.
  l->setHidden(true);
  return l;
}
}  // namespace

// ---------------------------------------------------------------- text field

FloatingPlaceholderTextField::FloatingPlaceholderTextField()
    : FloatingPlaceholderTextField(Rect{}) {}

FloatingPlaceholderTextField::FloatingPlaceholderTextField(const Rect& frame)
    : TextField(frame), floatingLabel_(MakeFloatingLabel()) {}

void FloatingPlaceholderTextField::willAccessSubviews() const {
  // Until the input is held by a shared_ptr, weak_from_this is expired and attaching is put off to
  // a later call; attached_ makes the attach happen once.
  if (attached_ || weak_from_this().expired()) return;
  attached_ = true;
  // The hook is const but changes the subview list, hence the const_cast; attached_ is mutable for
  // the same reason.
  const_cast<FloatingPlaceholderTextField*>(this)->addSubview(floatingLabel_);
}

void FloatingPlaceholderTextField::setPlaceholder(std::optional<std::string> p) {
  TextField::setPlaceholder(std::move(p));
  update();
}

void FloatingPlaceholderTextField::textDidChange() {
  TextField::textDidChange();
  update();
}

void FloatingPlaceholderTextField::update() {
  floatingLabel_->setText(placeholder().value_or(""));
  // Hidden when the text is empty or the placeholder is absent or empty; e.g. placeholder "Name"
  // with text "Al" shows it.
  floatingLabel_->setHidden(text().empty() || !placeholder() || placeholder()->empty());
  // The active colour applies only while editing.
  floatingLabel_->setTextColor(isEditing() ? activeColor_ : Color::gray());
  // The text rect depends on whether the label shows, so both layout and display are requested.
  setNeedsLayout();
  setNeedsDisplay();
}

Rect FloatingPlaceholderTextField::textRectForBounds(const Rect& b) const {
  Rect r = TextField::textRectForBounds(b);
  if (!floatingLabel_->isHidden())
    return {r.x(), r.y() + kFloatHeight / 2, r.width(), r.height() - kFloatHeight / 2};
  return r;
}

void FloatingPlaceholderTextField::layoutSubviews() {
  // Uses the base class's rect rather than the shifted one, so the label's x and width don't
  // depend on whether it floats; it always sits at the top of the field.
  Rect r = TextField::textRectForBounds(bounds());
  floatingLabel_->setFrame({r.x(), 0, r.width(), kFloatHeight});
}

bool FloatingPlaceholderTextField::setValueForKey(const std::string& key, const NibValue& value) {
  static const NibSetters<FloatingPlaceholderTextField> table{
      {"placeholder",
       [](FloatingPlaceholderTextField& f, const NibValue& v) { f.setPlaceholder(v.asString()); }},
      {"text", [](FloatingPlaceholderTextField& f,
                  const NibValue& v) { f.setText(v.asString().value_or("")); }},
      {"floatingLabelActiveTextColor",
       [](FloatingPlaceholderTextField& f, const NibValue& v) {
         // A value that is not a colour is ignored, yet the key still counts as handled.
         if (auto c = v.asColor()) f.setFloatingLabelActiveColor(*c);
       }},
  };
  // Keys the table does not know fall through to TextField's own handling.
  return table.apply(*this, key, value) || TextField::setValueForKey(key, value);
}

void FloatingPlaceholderTextField::awakeFromNib() {
  TextField::awakeFromNib();
  // Refreshes the label once the nib values are in place.
  update();
}

// ---------------------------------------------------------------- text view

FloatingPlaceholderTextView::FloatingPlaceholderTextView() : FloatingPlaceholderTextView(Rect{}) {}

FloatingPlaceholderTextView::FloatingPlaceholderTextView(const Rect& frame)
    : TextView(frame), floatingLabel_(MakeFloatingLabel()) {}

void FloatingPlaceholderTextView::willAccessSubviews() const {
  if (attached_ || weak_from_this().expired()) return;
  attached_ = true;
  const_cast<FloatingPlaceholderTextView*>(this)->addSubview(floatingLabel_);
}

void FloatingPlaceholderTextView::setPlaceholder(std::optional<std::string> p) {
  placeholder_ = std::move(p);
  update();
}

void FloatingPlaceholderTextView::setPlaceholderColor(Color c) {
  placeholderColor_ = c;
  setNeedsDisplay();
}

void FloatingPlaceholderTextView::textDidChange() {
  TextView::textDidChange();
  update();
}

void FloatingPlaceholderTextView::update() {
  floatingLabel_->setText(placeholder_.value_or(""));
  bool floating = !text().empty() && placeholder_ && !placeholder_->empty();
  floatingLabel_->setHidden(!floating);
  EdgeInsets inset = textContainerInset();
  // The top inset is 8 points, or 22 while the label floats, leaving room for the 14-point strip.
  double top = floating ? 8 + kFloatHeight : 8;
  // The inset is written only when it differs, so repeated updates leave it alone.
  if (inset.top != top) setTextContainerInset({top, inset.left, inset.bottom, inset.right});
  setNeedsLayout();
  setNeedsDisplay();
}

void FloatingPlaceholderTextView::layoutSubviews() {
  TextView::layoutSubviews();
  EdgeInsets inset = textContainerInset();
  // Offsetting by contentOffset.y keeps the label 4 points below the visible top while the text
  // scrolls.
  floatingLabel_->setFrame({inset.left, contentOffset().y + 4,
                            bounds().width() - inset.left - inset.right, kFloatHeight});
}

void FloatingPlaceholderTextView::drawRect(DrawingContext& ctx, const Rect& rect) {
  TextView::drawRect(ctx, rect);
  // The placeholder is drawn here only when the text is empty and the placeholder is present and
  // non-empty; it wraps inside the container inset.
  if (!text().empty() || !placeholder_ || placeholder_->empty()) return;
  TextStyle style;
  style.font = font();
  style.color = placeholderColor_;
  style.numberOfLines = 0;
  style.lineBreak = LineBreakMode::WordWrap;
  ctx.drawText(*placeholder_, Rect{bounds()}.inset(textContainerInset()), style);
}

std::string FloatingPlaceholderTextView::displayedText() const {
  if (!text().empty()) return text();
  // While the text is empty, the placeholder counts as the shown text.
  return placeholder_.value_or("");
}

bool FloatingPlaceholderTextView::setValueForKey(const std::string& key, const NibValue& value) {
  static const NibSetters<FloatingPlaceholderTextView> table{
      {"placeholder",
       [](FloatingPlaceholderTextView& f, const NibValue& v) { f.setPlaceholder(v.asString()); }},
      {"text", [](FloatingPlaceholderTextView& f,
                  const NibValue& v) { f.setText(v.asString().value_or("")); }},
  };
  // Keys the table does not know fall through to TextView's own handling.
  return table.apply(*this, key, value) || TextView::setValueForKey(key, value);
}

void FloatingPlaceholderTextView::awakeFromNib() {
  TextView::awakeFromNib();
  update();
}

}  // namespace platform
