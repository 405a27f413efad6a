/*
 * Keeps the nib's "placeholder_jpn" value. Unlike the text field, it sets the Japanese placeholder
 * before the base's awakeFromNib runs, so the base wakes with it in place.
 */
#include "Interface/View/FloatingPlaceholderTextView.h"

#include "Services/Languages.h"

void FloatingPlaceholderTextView::awakeFromNib() {
  if (Languages::IsJapanese() && placeholder_jpn) setPlaceholder(placeholder_jpn);
  platform::FloatingPlaceholderTextView::awakeFromNib();
}

bool FloatingPlaceholderTextView::setValueForKey(const std::string& key,
                                                 const platform::NibValue& value) {
  // Takes this key itself and reports it handled; every other key goes to the base.
  if (key == "placeholder_jpn") {
    placeholder_jpn = value.asString();
    return true;
  }
  return platform::FloatingPlaceholderTextView::setValueForKey(key, value);
}
