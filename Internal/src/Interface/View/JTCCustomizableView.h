#pragma once
// A plain view that takes its layer's border, shadow and corner radius from nib attributes. The
// settings are applied once, when the view wakes from its nib; later changes only store.
#include <optional>
#include <string>

#include "Platform/ui/view.h"

// The layer settings shared by the customizable views. Numbers are kept as the nib's text and
// read (the same way in every locale) when applied.
struct JTCLayerSettings {
  std::optional<platform::Color> borderColor;
  std::optional<platform::Color> shadowColor;
  std::optional<std::string> shadowOpacity;
  std::optional<std::string> borderWidth;
  std::optional<std::string> shadowRadius;
  std::optional<std::string> cornerRadius;
  std::optional<platform::Size> shadowOffset;

  // Stores one nib attribute; false for a key that is not a layer setting.
  bool setValueForKey(const std::string& key, const platform::NibValue& value);
  // Applies the settings that are set, in the order above.
  void applyTo(platform::Layer& layer) const;
  // The text of a nib number (numbers may come as text or as numbers).
  static std::optional<std::string> NumberText(const platform::NibValue& value);
  // The number in a setting's text; 0 when it holds none.
  static double ReadNumber(const std::string& text);
};

class JTCCustomizableView : public platform::View {
 public:
  using platform::View::View;

  JTCLayerSettings& settings() { return settings_; }
  const JTCLayerSettings& settings() const { return settings_; }

  void awakeFromNib() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;

 private:
  JTCLayerSettings settings_;
};
