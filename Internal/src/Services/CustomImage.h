#pragma once
#include <memory>

#include "Platform/graphics/color.h"
#include "Platform/graphics/image.h"

namespace CustomImage {
// A 1 x 1 point image (scale 1) filled with the colour.
std::shared_ptr<platform::Image> createImageFromColor(const platform::Color& color);
}  // namespace CustomImage
