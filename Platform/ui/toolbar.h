#pragma once
// A bar of bar button items (left to right; flexible spaces share what is left).
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ui/navigation_item.h"
#include "Platform/ui/view.h"

namespace platform {

class Toolbar : public View {
 public:
  Toolbar();
  explicit Toolbar(const Rect& frame);
  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  std::optional<Color> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> c);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<std::shared_ptr<View>> itemViews_;
  std::optional<Color> barTintColor_;
  bool translucent_ = true;
};

// The view a bar shows for an item: its custom view, or a button with its title or image that
// sends the item's action. Spaces give null.
std::shared_ptr<View> MakeBarItemView(const std::shared_ptr<BarButtonItem>& item);

}  // namespace platform
