/*
 * Stores border, shadow and corner attributes read from a nib and copies them onto a view's layer
 * when the view wakes from its nib. Numbers stay as the nib's text until applyTo, where ReadNumber
 * turns each into a double, so a text holding no number becomes 0 only at that point.
 */
#include "Interface/View/JTCCustomizableView.h"

std::optional<std::string> JTCLayerSettings::NumberText(const platform::NibValue& value) {
  return value.asString();
}

double JTCLayerSettings::ReadNumber(const std::string& text) {
  return platform::NibValue(text).asNumber().value_or(0);
}

// Each recognised key replaces its stored value with the NibValue accessor's result. An unknown
// key returns false so the caller can offer it to the base view.
bool JTCLayerSettings::setValueForKey(const std::string& key, const platform::NibValue& value) {
  if (key == "borderColor") {
    borderColor = value.asColor();
  } else if (key == "shadowColor") {
    shadowColor = value.asColor();
  } else if (key == "shadowOpacity") {
    shadowOpacity = NumberText(value);
  } else if (key == "borderWidth") {
    borderWidth = NumberText(value);
  } else if (key == "shadowRadius") {
    shadowRadius = NumberText(value);
  } else if (key == "cornerRadius") {
    cornerRadius = NumberText(value);
  } else if (key == "shadowOffset") {
    shadowOffset = value.asSize();
  } else {
    return false;
  }
  return true;
}

// An unset setting leaves the layer's own value in place. A set number whose text holds no number
// writes 0; for example, borderWidth "abc" gives a width of 0.
void JTCLayerSettings::applyTo(platform::Layer& layer) const {
  if (borderColor) layer.borderColor = *borderColor;
  if (shadowColor) layer.shadowColor = *shadowColor;
  if (shadowOpacity) layer.shadowOpacity = ReadNumber(*shadowOpacity);
  if (borderWidth) layer.borderWidth = ReadNumber(*borderWidth);
  if (shadowRadius) layer.shadowRadius = ReadNumber(*shadowRadius);
  if (cornerRadius) layer.cornerRadius = ReadNumber(*cornerRadius);
  if (shadowOffset) layer.shadowOffset = *shadowOffset;
}

void JTCCustomizableView::awakeFromNib() {
  platform::View::awakeFromNib();
  settings_.applyTo(layer());
}

// The layer settings get the first chance at a key; only the keys they reject reach
// platform::View.
bool JTCCustomizableView::setValueForKey(const std::string& key, const platform::NibValue& value) {
  return settings_.setValueForKey(key, value) || platform::View::setValueForKey(key, value);
}
