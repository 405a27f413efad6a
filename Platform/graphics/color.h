/*
 * A colour is a plain value of four doubles, red, green, blue and alpha, meant to lie in 0..1. It
 * can be built from 0..1 components, from 0..255 components or from a packed 0xRRGGBB integer.
 * Copies are then changed only through withAlpha, and compared member by member with the defaulted
 * ==.
 */
#pragma once
// Colours as red, green, blue and alpha components between 0 and 1.
#include <cstdint>
#include <string>

namespace platform {

struct Color {
  // A default Color is opaque black.
  double r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(double red, double green, double blue, double alpha = 1.0)
      : r(red), g(green), b(blue), a(alpha) {}
  bool operator==(const Color&) const = default;

  // Components 0..255 (alpha 0..1).
  static constexpr Color rgb255(double red, double green, double blue, double alpha = 1.0) {
    // Only the colour channels are divided; alpha stays in 0..1. For example, rgb255(255, 128, 0)
    // gives (1, about 0.502, 0).
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
  }
  static constexpr Color white(double w, double alpha = 1.0) { return {w, w, w, alpha}; }
  // 0xRRGGBB.
  static constexpr Color hex(std::uint32_t rgb, double alpha = 1.0) {
    // Each byte is unpacked and then divided by 255, so 0x3366CC becomes 51, 102, 204 and then
    // 0.2, 0.4, 0.8.
    return rgb255((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
  }

  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static constexpr Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 1, 0, 1}; }
  // The default tint of controls and bar items.
  static constexpr Color systemBlue() { return {0.0, 122.0 / 255, 1.0, 1}; }

  // The alpha is replaced, not multiplied: a colour with alpha 0.8 given withAlpha(0.5) ends up
  // with 0.5.
  constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
  // Only alpha decides this: zero or a negative alpha counts as clear, whatever the colour
  // channels hold.
  bool isClear() const { return a <= 0; }
  // "#RRGGBBAA" (tests and logs).
  std::string toHex() const;
};

}  // namespace platform
