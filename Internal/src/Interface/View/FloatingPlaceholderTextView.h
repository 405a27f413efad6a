#pragma once
// The floating-placeholder text view that shows the nib's "placeholder_jpn" on Japanese devices.
#include <optional>
#include <string>

#include "Platform/ui/readymade_floating_placeholder.h"

class FloatingPlaceholderTextView : public platform::FloatingPlaceholderTextView {
 public:
  using platform::FloatingPlaceholderTextView::FloatingPlaceholderTextView;

  std::optional<std::string> placeholder_jpn;

  void awakeFromNib() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;
};
