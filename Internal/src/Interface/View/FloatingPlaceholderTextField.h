#pragma once
// The floating-placeholder text field that shows the nib's "placeholder_jpn" on Japanese devices.
#include <optional>
#include <string>

#include "Platform/ui/readymade_floating_placeholder.h"

class FloatingPlaceholderTextField : public platform::FloatingPlaceholderTextField {
 public:
  using platform::FloatingPlaceholderTextField::FloatingPlaceholderTextField;

  std::optional<std::string> placeholder_jpn;

  void awakeFromNib() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;
};
