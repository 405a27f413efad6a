/*
 * Builds a one-point image of one colour at scale 1.
 */
#include "Services/CustomImage.h"

namespace CustomImage {
std::shared_ptr<platform::Image> createImageFromColor(const platform::Color& color) {
  return platform::Image::withColor(color, {1, 1}, 1);
}
}  // namespace CustomImage
