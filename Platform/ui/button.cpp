/*
 * Keeps a map per kind of content (title, title color, shadow color, attributed title, image,
 * background image) keyed by control-state mask, and shows the current state's values through a
 * label and an image view made on first use. Each setter updates its map, makes the subview it
 * needs, then calls updateContent, which reads state() once, refreshes both subviews and marks
 * layout and display. layoutSubviews puts the image to the left of the title inside the inset
 * content rect, following the control's alignment. drawRect draws only the background image; the
 * title and image are drawn by their own subviews.
 */
#include "Platform/ui/button.h"

#include <algorithm>

#include "Platform/graphics/drawing_context.h"

namespace platform {

// Delegates with an empty frame, so the type stays Custom.
Button::Button() : Button(Rect{}) {}

Button::Button(const Rect& frame, Type type) : Control(frame), type_(type) {}

std::shared_ptr<Button> Button::withType(Type type, const Rect& frame) {
  return std::make_shared<Button>(frame, type);
}

// Made on the first call only. updateContent runs after addSubview so a title stored before the
// label existed shows at once.
std::shared_ptr<Label> Button::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(kButtonFontSize));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    // Stays hidden until updateContent finds nonempty text for the current state.
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
    updateContent();
  }
  return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    imageView_->setHidden(true);
    // Placed first in the subview list, ahead of the title label.
    insertSubview(imageView_, 0);
    updateContent();
  }
  return imageView_;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
  // Keys are exact masks: a title for Highlighted (1) does not serve Highlighted|Selected (5),
  // which falls back to the normal title. Passing nullopt erases only this state's entry.
  if (title)
    titles_[state] = *title;
  else
    titles_.erase(state);
  // Makes sure the label exists so that updateContent has something to fill.
  titleLabel();
  updateContent();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
  if (color)
    titleColors_[state] = *color;
  else
    titleColors_.erase(state);
  // Makes no label: without one, the color waits in the map until titleLabel() is first called.
  updateContent();
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) {
  if (color)
    titleShadowColors_[state] = *color;
  else
    titleShadowColors_.erase(state);
  updateContent();
}

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
  if (title)
    attributedTitles_[state] = *title;
  else
    attributedTitles_.erase(state);
  titleLabel();
  updateContent();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    images_[state] = std::move(image);
  else
    images_.erase(state);
  imageView();
  updateContent();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    backgroundImages_[state] = std::move(image);
  else
    backgroundImages_.erase(state);
  // The background is drawn in drawRect, not by a subview, so only a redraw is needed.
  setNeedsDisplay();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
  if (auto t = lookup(titles_, state)) return *t;
  return std::nullopt;
}

Color Button::titleColorForState(unsigned state) const {
  // Stored color for the state or the normal state first. Otherwise a System button uses a fixed
  // grey when disabled, or the tint with its alpha scaled to a fifth when highlighted (tint alpha
  // 1.0 gives 0.2). A Custom button falls back to white.
  if (auto c = lookup(titleColors_, state)) return *c;
  if (type_ == Type::System) {
    if (state & ControlStateDisabled) return Color::white(0.5, 0.8);
    Color t = tintColor();
    return (state & ControlStateHighlighted) ? t.withAlpha(t.a * 0.2) : t;
  }
  return Color::white();
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
  if (auto t = lookup(attributedTitles_, state)) return *t;
  return std::nullopt;
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
  if (auto i = lookup(images_, state)) return *i;
  return nullptr;
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
  if (auto i = lookup(backgroundImages_, state)) return *i;
  return nullptr;
}

void Button::setContentEdgeInsets(EdgeInsets e) {
  contentInsets_ = e;
  setNeedsLayout();
}
void Button::setTitleEdgeInsets(EdgeInsets e) {
  titleInsets_ = e;
  setNeedsLayout();
}
void Button::setImageEdgeInsets(EdgeInsets e) {
  imageInsets_ = e;
  setNeedsLayout();
}

void Button::stateDidChange() {
  // The base call marks the view for display before the content is refreshed.
  Control::stateDidChange();
  updateContent();
}

// System titles and images follow the tint, so they are recomputed when it changes.
void Button::tintColorDidChange() { updateContent(); }

void Button::updateContent() {
  unsigned s = state();
  if (titleLabel_) {
    auto attributed = attributedTitleForState(s);
    auto title = titleForState(s);
    // An attributed title for the state (or the normal state) wins over any plain title.
    if (attributed) {
      titleLabel_->setAttributedText(attributed);
    } else {
      titleLabel_->setText(title.value_or(""));
    }
    titleLabel_->setTextColor(titleColorForState(s));
    // The shadow color is set only when one is found for the state or the normal state.
    if (auto sc = lookup(titleShadowColors_, s)) titleLabel_->setShadowColor(*sc);
    // Hidden whenever the resulting text is empty, so titleSize() and the layout give it no room.
    titleLabel_->setHidden(titleLabel_->text().empty());
  }
  if (imageView_) {
    auto img = imageForState(s);
    imageView_->setImage(img);
    imageView_->setTintsAutomaticImages(type_ == Type::System);
    imageView_->setHidden(!img);
    // Disabled dims the image for either type. Highlighted dims it only for Custom buttons.
    // Example: a System button that is highlighted but enabled keeps alpha 1.0.
    bool dim = (!isEnabled() && adjustsImageWhenDisabled_) ||
               (isHighlighted() && adjustsImageWhenHighlighted_ && type_ == Type::Custom);
    imageView_->setAlpha(dim ? 0.5 : 1.0);
  }
  setNeedsLayout();
  setNeedsDisplay();
}

Size Button::titleSize() const {
  // An empty or never-made label takes no width, so the image centres on its own.
  if (!titleLabel_ || titleLabel_->text().empty()) return {0, 0};
  return titleLabel_->sizeThatFits({0, 0});
}

Size Button::imageSize() const {
  auto img = imageForState(state());
  return img ? img->size() : Size{0, 0};
}

// Only the content insets apply here; title and image insets shift the frames later.
Rect Button::contentRectForBounds(const Rect& b) const { return b.inset(contentInsets_); }

namespace {
Rect Shift(const Rect& r, const EdgeInsets& e) {
  // Moves the rect by half the difference of opposite insets and keeps its size. Example: left 10,
  // right 0 gives x + 5.
  return r.offsetBy((e.left - e.right) / 2, (e.top - e.bottom) / 2);
}
}  // namespace

// Image and title are treated as one row with the image first. Example: content x 0, width 100,
// image 20, title 40: centred x = 0 + (100 − 60) / 2 = 20. Left or Fill gives 0, Right gives 100 −
// 60 = 40. The image height is capped at the content height. Vertical Fill stretches the height,
// but the width stays the image width.
Rect Button::imageRectForContentRect(const Rect& c) {
  Size is = imageSize(), ts = titleSize();
  double total = is.width + ts.width;
  double x = c.x() + (c.width() - total) / 2;
  switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Fill:
      x = c.x();
      break;
    case ContentHorizontalAlignment::Right:
      x = c.maxX() - total;
      break;
    default:
      break;
  }
  double h = std::min(is.height, c.height());
  double y = c.y() + (c.height() - h) / 2;
  if (contentVerticalAlignment() == ContentVerticalAlignment::Top) y = c.y();
  if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom) y = c.maxY() - h;
  if (contentVerticalAlignment() == ContentVerticalAlignment::Fill) {
    y = c.y();
    h = c.height();
  }
  return Shift({x, y, is.width, h}, imageInsets_);
}

Rect Button::titleRectForContentRect(const Rect& c) {
  Size is = imageSize(), ts = titleSize();
  // The title gets only the width the image leaves, never less than zero.
  double avail = std::max(0.0, c.width() - is.width);
  double tw = std::min(ts.width, avail);
  double total = is.width + tw;
  // Same example: avail 80, tw 40, x = 0 + 20 + 20 = 40, directly after the image. Right gives 100
  // − 40 = 60. Fill widens the title to 80 at x 20. Vertical Fill has no branch here, so the title
  // stays centred vertically.
  double x = c.x() + (c.width() - total) / 2 + is.width;
  switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left:
      x = c.x() + is.width;
      break;
    case ContentHorizontalAlignment::Right:
      x = c.maxX() - tw;
      break;
    case ContentHorizontalAlignment::Fill:
      x = c.x() + is.width;
      tw = avail;
      break;
    default:
      break;
  }
  double h = std::min(ts.height, c.height());
  double y = c.y() + (c.height() - h) / 2;
  if (contentVerticalAlignment() == ContentVerticalAlignment::Top) y = c.y();
  if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom) y = c.maxY() - h;
  return Shift({x, y, tw, h}, titleInsets_);
}

void Button::layoutSubviews() {
  Rect c = contentRectForBounds(bounds());
  // Frames are computed from the current bounds on each layout pass; only subviews that already
  // exist are placed.
  if (imageView_) imageView_->setFrame(imageRectForContentRect(c));
  if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(c));
}

void Button::drawRect(DrawingContext& ctx, const Rect& rect) {
  // Fills the whole bounds, whatever dirty rect is passed.
  if (auto bg = currentBackgroundImage()) ctx.drawImage(*bg, bounds());
}

Size Button::sizeThatFits(const Size& size) const {
  // The argument is ignored. Example: image 20×20, title 40×18, all insets 5: 70×30. A 100×44
  // background image raises the result to 100×44.
  Size is = imageSize(), ts = titleSize();
  Size bg{0, 0};
  if (auto b = backgroundImageForState(state())) bg = b->size();
  double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
  double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
  return {std::max(w, bg.width), std::max(h, bg.height)};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

std::string Button::displayedText() const {
  // The text is the attributed string if present, else the plain title, else empty; the driver
  // uses it for text queries.
  if (auto a = attributedTitleForState(state())) return a->string();
  return titleForState(state()).value_or("");
}

}  // namespace platform
