/*
 * Keeps the nib's "placeholder_jpn" value and, on Japanese devices, sets it as the placeholder
 * after the base field has woken from the nib.
 */
#include "Interface/View/FloatingPlaceholderTextField.h"

#include "Services/Languages.h"

void FloatingPlaceholderTextField::awakeFromNib() {
  platform::FloatingPlaceholderTextField::awakeFromNib();
  if (Languages::IsJapanese() && placeholder_jpn) setPlaceholder(placeholder_jpn);
}

bool FloatingPlaceholderTextField::setValueForKey(const std::string& key,
                                                  const platform::NibValue& value) {
  // Takes this key itself and reports it handled; every other key goes to the base.
  if (key == "placeholder_jpn") {
    placeholder_jpn = value.asString();
    return true;
  }
  return platform::FloatingPlaceholderTextField::setValueForKey(key, value);
}
