#pragma once
// Prepares a picked image for upload: a profile face as 128 x 128 with a 64 x 64 thumbnail, a post
// photo limited to 640 wide with a thumbnail limited to 320 wide. Results are drawn at scale 1.
#include <memory>

#include "Platform/graphics/geometry.h"
#include "Platform/graphics/image.h"

class ImageClipper {
 public:
  // Type 1: a profile face; any other type: a post photo. A null image leaves `nowThumbNail` as
  // it was.
  void imageProcessing(std::shared_ptr<platform::Image> image, int type);

  // Redrawn proportionally to `size` wide when wider; otherwise the image itself.
  static std::shared_ptr<platform::Image> resizeImage(const std::shared_ptr<platform::Image>& image,
                                                      int size);
  // Scaled so that its shorter side is sizeDest's width, then its middle cut out at sizeDest.
  // (sizeSrc is not used.)
  static std::shared_ptr<platform::Image> resizeImageSquare(const platform::Image& image,
                                                            platform::Size sizeSrc,
                                                            platform::Size sizeDest);

  std::shared_ptr<platform::Image> nowImage;
  std::shared_ptr<platform::Image> nowThumbNail;
};
