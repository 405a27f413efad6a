/*
 * Turns a picked image into an upload image and a thumbnail in nowImage and nowThumbNail. A face
 * is cut to a centred square, and a photo is only narrowed. Each result comes from a fresh scale-1
 * bitmap context.
 */
#include "Services/ImageClipper.h"

#include "Platform/graphics/drawing_context.h"

namespace {

constexpr int kFaceSize = 128;
constexpr int kFaceThumbSize = 64;
constexpr int kPhotoWidth = 640;
constexpr int kPhotoThumbWidth = 320;

}  // namespace

void ImageClipper::imageProcessing(std::shared_ptr<platform::Image> image, int type) {
  nowImage = std::move(image);
  if (!nowImage) return;
  if (type == 1) {
    nowImage = resizeImageSquare(*nowImage, nowImage->size(), {kFaceSize, kFaceSize});
    // The thumbnail is made from the 128 image already made, not from the original.
    nowThumbNail = resizeImageSquare(*nowImage, nowImage->size(), {kFaceThumbSize, kFaceThumbSize});
  } else {
    nowImage = resizeImage(nowImage, kPhotoWidth);
    // Made from the narrowed photo: 1280 x 960 becomes 640 x 480, then 320 x 240.
    nowThumbNail = resizeImage(nowImage, kPhotoThumbWidth);
  }
}

std::shared_ptr<platform::Image> ImageClipper::resizeImage(
    const std::shared_ptr<platform::Image>& image, int size) {
  if (!image) return nullptr;
  platform::Size from = image->size();
  // A narrow enough image comes back as the same shared object, not a copy.
  if (from.width <= size) return image;
  // The height keeps the ratio: 1000 x 750 at 640 gives 640 x 480.
  platform::Size to(size, from.height * size / from.width);
  platform::BitmapContext bitmap(to, 1);
  bitmap.context().drawImage(*image, {{0, 0}, to});
  return bitmap.image();
}

std::shared_ptr<platform::Image> ImageClipper::resizeImageSquare(const platform::Image& image,
                                                                 platform::Size,
                                                                 platform::Size sizeDest) {
  platform::Size from = image.size();
  if (from.width <= 0 || from.height <= 0) return nullptr;
  // Proportional scale that brings the shorter side to the destination width (small images grow).
  double factor = sizeDest.width / std::min(from.width, from.height);
  platform::Size scaled(from.width * factor, from.height * factor);
  // The longer side is centred by a negative offset: 256 x 128 into 128 is drawn at x = -64,
  // cutting 64 from each side.
  platform::Point at = scaled.height <= scaled.width
                           ? platform::Point(-(scaled.width / 2 - sizeDest.width / 2), 0)
                           : platform::Point(0, -(scaled.height / 2 - sizeDest.height / 2));
  // Drawn straight into the destination: the scaled picture is never made whole, so a long thin
  // image does not need a huge intermediate bitmap.
  platform::BitmapContext bitmap(sizeDest, 1);
  bitmap.context().drawImage(image, {at, scaled});
  return bitmap.image();
}
