/*
 * Builds and runs the photo slot. initWithFrame makes the slot and calls setup, which adds the tap
 * recognizer, the grey image view with its four dashed borders, and the camera glyph, all sized
 * from the frame at that moment. A tap presents a new picker over parentController; a finished
 * pick decodes the "data" entry into nowImage and hides the glyph. onClose empties the slot again,
 * and onPhotoChanged reports each pick, and each removal of a photo, to the owner.
 */
#include "Interface/View/ImagePreview.h"

#include "Interface/View/JTCLineView.h"
#include "Platform/base/log.h"
#include "Platform/base/weak.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/application.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/view_controller.h"

namespace {

platform::Color RGB(int r, int g, int b) {
  return platform::Color(r / 255.0, g / 255.0, b / 255.0, 1);
}

}  // namespace

ImagePreview::ImagePreview(const platform::Rect& frame) : platform::View(frame) {}

std::shared_ptr<ImagePreview> ImagePreview::initWithFrame(const platform::Rect& frame) {
  auto slot = std::make_shared<ImagePreview>(frame);
  slot->setup();
  return slot;
}

void ImagePreview::setup() {
  // built_ keeps a second call from adding a second set of views and recognizers.
  if (built_) return;
  built_ = true;
  // The sizes are read once here; a later frame change does not move the borders or the glyph.
  const double w = frame().width(), h = frame().height();
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, "tapGesture:",
                 platform::BindWeak(this, [](ImagePreview* self, platform::GestureRecognizer& g) {
                   self->tapGesture(g);
                 }));
  tap->setDelegate(platform::WeakFrom(this));
  addGestureRecognizer(tap);

  imageView = std::make_shared<platform::ImageView>(platform::Rect(0, 0, w, h));
  imageView->setBackgroundColor(RGB(223, 223, 223));
  imageView->setOpaque(true);
  imageView->setContentMode(platform::ContentMode::ScaleAspectFit);
  imageView->setClipsToBounds(true);

  struct Line {
    platform::Rect frame;
    platform::Point end;
  };
  // The horizontal dashes always end at x 320, whatever the slot's width.
  const Line lines[] = {{{0, 0, w, 2}, {320, 0}},
                        {{0, h - 1, w, 2}, {320, 0}},
                        {{0, 0, 2, h}, {0, h}},
                        {{w - 1, 0, 2, h}, {0, h}}};
  for (const auto& l : lines) {
    auto line = std::make_shared<JTCLineView>(l.frame);
    line->setLinePattern("10,10");
    line->setLineColor(RGB(194, 194, 194));
    line->setLineWidth("2");
    line->setBackgroundColor(platform::Color::clear());
    line->setStartingPoint({0, 0});
    line->setEndingPoint(l.end);
    imageView->addSubview(line);
  }

  // The 48-point glyph is centred: in a 200 by 150 slot its origin is (76, 51).
  cameraIcon = std::make_shared<platform::Label>(platform::Rect(w / 2 - 24, h / 2 - 24, 48, 48));
  cameraIcon->setFont(platform::Font::iconFont(32));
  cameraIcon->setText(platform::IconGlyph("fa-camera"));
  cameraIcon->setTextAlignment(platform::TextAlignment::Center);
  cameraIcon->setTextColor(RGB(212, 212, 212));
  cameraIcon->setUserInteractionEnabled(false);

  // Starts empty, with the glyph shown.
  changeToNeutral();
  addSubview(imageView);
  // The glyph lies above the image but takes no touches, so taps on it reach the slot's
  // recognizer.
  imageView->addSubview(cameraIcon);
}

void ImagePreview::tapGesture(platform::GestureRecognizer&) {
  auto parent = parentController.lock();
  // parentController is held weakly; when that screen is gone, a tap only logs.
  if (!parent) {
    platform::Log("photo slot: no screen to present the picker");
    return;
  }
  // A new picker is made on each tap, and pickerController keeps the last one alive while it is
  // presented.
  pickerController = std::make_shared<QenImagePickerController>();
  pickerController->setDelegate(platform::SharedFrom(this));
  pickerController->setIsNeedRect(true);
  parent->presentViewController(pickerController, true);
}

void ImagePreview::dismissPicker(QenImagePickerController& picker) {
  picker.dismissViewController(true);
}

void ImagePreview::imagePickerController(QenImagePickerController& picker,
                                         const QenImagePickerInfo& info) {
  // Shows the status bar again, without animation, before the picker is closed.
  platform::Application::shared()->setStatusBarHidden(false, false);
  dismissPicker(picker);
  auto it = info.find("data");
  // Without a "data" entry, the picker closes and the slot stays as it was, with no call to
  // onPhotoChanged.
  if (it == info.end()) return;
  auto image = platform::Image::decode(it->second);
  // A photo that cannot be decoded leaves the slot as it was.
  if (!image) {
    platform::Log("photo slot: the picked photo cannot be read");
    return;
  }
  nowImage = image;
  imageView->setImage(image);
  cameraIcon->setHidden(true);
  if (onPhotoChanged) onPhotoChanged();
}

void ImagePreview::imagePickerControllerDidCancel(QenImagePickerController& picker) {
  dismissPicker(picker);
}

void ImagePreview::onClose(const void*) {
  // Notes whether a photo was there, so emptying an already empty slot does not call
  // onPhotoChanged.
  const bool had = bool(nowImage);
  changeToNeutral();
  if (had && onPhotoChanged) onPhotoChanged();
}

void ImagePreview::changeToNeutral() {
  nowImage.reset();
  // The null checks allow this to run before setup has built the views.
  if (imageView) imageView->setImage(nullptr);
  if (cameraIcon) cameraIcon->setHidden(false);
}
