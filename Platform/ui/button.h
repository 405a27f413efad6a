/*
 * Declares Button, a Control whose per-state content lives in maps keyed by the ControlState
 * bitmask, plus its Custom or System type. Lookups try the exact mask and then ControlStateNormal,
 * so a combined state such as Highlighted|Selected needs its own entry to differ from normal. The
 * title label and image view appear only through their accessors or the setters that call them.
 * The three inset sets and the Control alignments feed the rect methods that layoutSubviews
 * applies. The adjusts-image flags decide image dimming in updateContent; no Button method reads
 * showsTouchWhenHighlighted_.
 */
#pragma once
// Buttons: a title and an image per control state (falling back to the normal state's), a
// background image per state, edge insets, and the tap that sends touch-up-inside.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/graphics/image.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/control.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"

namespace platform {

class Button : public Control {
 public:
  enum class Type { Custom, System };

  Button();
  explicit Button(const Rect& frame, Type type = Type::Custom);
  // Hands back shared ownership. Control's touch and action code calls shared_from_this, which
  // needs the object to be owned by a shared_ptr.
  static std::shared_ptr<Button> withType(Type type, const Rect& frame = {});

  Type buttonType() const { return type_; }

  // `state` is a mask of ControlState bits, not a single enum value.
  void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
  void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
  void setTitleShadowColor(std::optional<Color> color, unsigned state = ControlStateNormal);
  void setAttributedTitle(std::optional<AttributedString> title,
                          unsigned state = ControlStateNormal);
  void setImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
  void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);

  // Values for a state: its own, else the normal state's.
  std::optional<std::string> titleForState(unsigned state) const;
  // Unlike the other getters, this always yields a color, using type-based defaults when no map
  // entry applies.
  Color titleColorForState(unsigned state) const;
  std::optional<AttributedString> attributedTitleForState(unsigned state) const;
  std::shared_ptr<Image> imageForState(unsigned state) const;
  std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

  std::optional<std::string> currentTitle() const { return titleForState(state()); }
  Color currentTitleColor() const { return titleColorForState(state()); }
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The label and image view the button lays out (made on first use).
  std::shared_ptr<Label> titleLabel();
  std::shared_ptr<ImageView> imageView();

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(EdgeInsets e);
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets e);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets e);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool v) { adjustsImageWhenHighlighted_ = v; }
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool v) { adjustsImageWhenDisabled_ = v; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool v) { showsTouchWhenHighlighted_ = v; }

  // The parts' frames for the bounds (after insets and alignment).
  Rect titleRectForContentRect(const Rect& contentRect);
  Rect imageRectForContentRect(const Rect& contentRect);
  Rect contentRectForBounds(const Rect& bounds) const;

  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  Size sizeThatFits(const Size& size) const override;
  Size intrinsicContentSize() const override;
  // Text queries in the UI driver match against this string.
  std::string displayedText() const override;
  void tintColorDidChange() override;

 protected:
  void stateDidChange() override;

 private:
  void updateContent();
  Size titleSize() const;
  Size imageSize() const;
  // Returns a pointer into the map that stays valid only until that map is changed. Example:
  // entries for 0 and 1 and a state of 3 (highlighted and disabled) give the normal entry; with no
  // normal entry the result is nullptr.
  template <typename V>
  static const V* lookup(const std::map<unsigned, V>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return &it->second;
    it = m.find(ControlStateNormal);
    return it != m.end() ? &it->second : nullptr;
  }

  Type type_ = Type::Custom;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Color> titleShadowColors_;
  std::map<unsigned, AttributedString> attributedTitles_;
  std::map<unsigned, std::shared_ptr<Image>> images_;
  std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
  // Null until titleLabel() or a title setter runs; updateContent and layout skip it while null.
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  // Shrinks the bounds to the content rect; also added to the fitted size.
  EdgeInsets contentInsets_;
  // Title and image insets only shift their frames by half their differences; they never resize
  // them.
  EdgeInsets titleInsets_;
  EdgeInsets imageInsets_;
  // Both adjusts-image flags start true, so a disabled button dims its image without any setup.
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
};

}  // namespace platform
