/*
 * Builds the views a toolbar shows for its bar button items and places them left to right.
 * setItems turns each item into a view with MakeBarItemView and keeps itemViews_ aligned index for
 * index with items_, holding null for each space, then asks for layout. layoutSubviews adds up the
 * fixed widths, shares what is left among the flexible spaces and centres each view vertically.
 * drawRect paints the bar's fill and a thin line along its top edge.
 */
#include "Platform/ui/toolbar.h"

#include <algorithm>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/button.h"

namespace platform {

std::shared_ptr<View> MakeBarItemView(const std::shared_ptr<BarButtonItem>& item) {
  if (!item) return nullptr;
  if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace ||
      item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
    return nullptr;
  // A custom view is recorded as the item's view and returned at its own size; none of the item's
  // title, image, tint or width is applied to it.
  if (auto custom = item->customView()) {
    item->setView(custom);
    return custom;
  }
  auto button = Button::withType(Button::Type::System);
  // The action closure holds the item only weakly, so once the item's last owner lets it go a tap
  // sends nothing.
  std::weak_ptr<BarButtonItem> weakItem = item;
  button->addTarget(
      item.get(), "sendAction",
      [weakItem](Control&) {
        if (auto i = weakItem.lock()) i->sendAction();
      },
      ControlEventTouchUpInside);
  button->setEnabled(item->isEnabled());
  if (item->tintColor()) button->setTintColor(item->tintColor());
  button->setAccessibilityIdentifier(item->accessibilityIdentifier());
  button->setTag(item->tag());
  const auto& attrs = item->titleTextAttributes();
  if (item->image()) {
    button->setImage(item->image());
  } else {
    button->setTitle(item->title());
    // A font in the title attributes wins; otherwise Done items get bold 17 and all other styles
    // regular 17.
    auto font =
        attrs.font.value_or(item->style() == BarButtonItem::Style::Done ? Font::boldSystemFont(17)
                                                                        : Font::systemFont(17));
    button->titleLabel()->setFont(font);
    if (attrs.foregroundColor) button->setTitleColor(attrs.foregroundColor);
  }
  Size s = button->sizeThatFits({0, 0});
  // A positive item width is used as it is; otherwise the fitted width plus 8, but never under 30.
  // For example, a fitted width of 40 gives 48 and one of 15 gives 30. The height is always 30.
  double w = item->width() > 0 ? item->width() : std::max(s.width + 8, 30.0);
  button->setFrame({0, 0, w, 30});
  item->setView(button);
  return button;
}

Toolbar::Toolbar() : Toolbar(Rect{0, 0, 320, 44}) {}
Toolbar::Toolbar(const Rect& frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  // The old views leave the bar before any new ones are made, and itemViews_ gets exactly one
  // entry per item, so layoutSubviews can use one index for both vectors.
  items_ = std::move(items);
  for (auto& v : itemViews_)
    if (v) v->removeFromSuperview();
  itemViews_.clear();
  for (auto& i : items_) {
    auto v = MakeBarItemView(i);
    itemViews_.push_back(v);
    if (v) addSubview(v);
  }
  setNeedsLayout();
}

void Toolbar::setBarTintColor(std::optional<Color> c) {
  barTintColor_ = c;
  setNeedsDisplay();
}

void Toolbar::layoutSubviews() {
  Rect b = bounds();
  double fixed = 0;
  int flexible = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    auto& item = items_[i];
    // Every entry of items_ is dereferenced here, so the list must not hold a null item.
    if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) {
      flexible++;
      continue;
    }
    // Fixed spaces have no view, so their item width is counted instead.
    fixed += itemViews_[i] ? itemViews_[i]->frame().width() : item->width();
  }
  double gap = 8;
  // The bar width, minus a gap at each end, minus the fixed widths, minus one gap per item, plus
  // one gap back. For example, width 320, two 50-wide buttons and one flexible space: 320 − 16 −
  // 100 − 24 + 8 = 188, all of it for that flexible space.
  double spare = std::max(
      0.0, b.width() - 2 * gap - fixed - gap * std::max<std::size_t>(items_.size(), 1) + gap);
  // With no flexible space the spare width is left unused and the items stay packed from the left.
  double flex = flexible ? spare / flexible : 0;
  double x = gap;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    auto& item = items_[i];
    if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) {
      x += flex;
      continue;
    }
    if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) {
      // A fixed space moves x by its width, with no gap added after it.
      x += item->width();
      continue;
    }
    auto& v = itemViews_[i];
    Rect f = v->frame();
    // Each view keeps its own size and is centred vertically in the bar.
    v->setFrame({x, (b.height() - f.height()) / 2, f.width(), f.height()});
    x += f.width() + gap;
  }
}

void Toolbar::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  // A background colour set on the view stands in for the bar fill. The default fill is white at
  // 0.97, drawn at alpha 0.95 while translucent. The top line is drawn in every case.
  if (!backgroundColor()) {
    ctx.setFillColor(barTintColor_.value_or(Color::white(0.97, translucent_ ? 0.95 : 1)));
    ctx.fillRect(b);
  }
  ctx.setFillColor(Color(0, 0, 0, 0.3));
  ctx.fillRect({0, 0, b.width(), 0.5});
}

}  // namespace platform
