/*
 * Declares the two floating-placeholder inputs. Each owns its floating label through a shared_ptr
 * and exposes it, along with whether it currently floats, which is simply whether that label is
 * shown. The field takes its placeholder from TextField and adds a settable active colour; the
 * view keeps its own placeholder and a colour for drawing it while the text is empty. attached_ is
 * mutable so that the const willAccessSubviews can record that the label has been added.
 */
#pragma once
// Text inputs whose placeholder floats up into a small label above the text once something is
// typed. The nib sets the placeholder under the key "placeholder".
#include <memory>
#include <optional>
#include <string>

#include "Platform/ui/label.h"
#include "Platform/ui/text_input.h"

namespace platform {

class FloatingPlaceholderTextField : public TextField {
 public:
  FloatingPlaceholderTextField();
  explicit FloatingPlaceholderTextField(const Rect& frame);
  // Overrides TextField's setter so the floating label follows the new placeholder.
  void setPlaceholder(std::optional<std::string> p) override;
  std::shared_ptr<Label> floatingLabel() const { return floatingLabel_; }
  Color floatingLabelActiveColor() const { return activeColor_; }
  // Setting the colour does not restyle the label; the change shows at the next update, such as
  // the next text change.
  void setFloatingLabelActiveColor(Color c) { activeColor_ = c; }
  bool isFloating() const { return !floatingLabel_->isHidden(); }

  Rect textRectForBounds(const Rect& bounds) const override;
  void layoutSubviews() override;
  bool setValueForKey(const std::string& key, const NibValue& value) override;
  void awakeFromNib() override;

 protected:
  void textDidChange() override;
  void willAccessSubviews() const override;

 private:
  void update();
  std::shared_ptr<Label> floatingLabel_;
  Color activeColor_ = Color::systemBlue();
  mutable bool attached_ = false;
};

class FloatingPlaceholderTextView : public TextView {
 public:
  FloatingPlaceholderTextView();
  explicit FloatingPlaceholderTextView(const Rect& frame);
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  // Stores the placeholder and refreshes the floating label and the top inset.
  virtual void setPlaceholder(std::optional<std::string> p);
  std::shared_ptr<Label> floatingLabel() const { return floatingLabel_; }
  Color placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(Color c);
  bool isFloating() const { return !floatingLabel_->isHidden(); }

  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  bool setValueForKey(const std::string& key, const NibValue& value) override;
  void awakeFromNib() override;
  std::string displayedText() const override;

 protected:
  void textDidChange() override;
  void willAccessSubviews() const override;

 private:
  void update();
  std::optional<std::string> placeholder_;
  std::shared_ptr<Label> floatingLabel_;
  Color placeholderColor_ = Color::white(0.7);
  mutable bool attached_ = false;
};

}  // namespace platform
