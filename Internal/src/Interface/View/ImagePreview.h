#pragma once
// The photo slot of the record screen: a grey box with a dashed border and a camera glyph. A tap
// opens the camera and filter picker; the picked photo fills the slot, and onClose empties it.
#include <functional>
#include <memory>

#include "Interface/View/QenImagePickerController.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/view.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class ViewController;
}  // namespace platform

class ImagePreview : public platform::View,
                     public platform::GestureRecognizerDelegate,
                     public QenImagePickerDelegate {
 public:
  explicit ImagePreview(const platform::Rect& frame);
  static std::shared_ptr<ImagePreview> initWithFrame(const platform::Rect& frame);

  // Builds the slot for its frame's size (called once, when the slot is made).
  void setup();
  // Empties the slot; the sender is not read.
  void onClose(const void* sender = nullptr);
  void changeToNeutral();
  // Opens a new camera and filter picker (with the crop guide) over `parentController`.
  void tapGesture(platform::GestureRecognizer& g);

  // The picker's answers: both close the picker; a finish with JPEG data under "data" fills the
  // slot (data that is missing or cannot be read leaves it as it was).
  void imagePickerController(QenImagePickerController& picker,
                             const QenImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(QenImagePickerController& picker) override;

  std::shared_ptr<platform::ImageView> imageView;
  std::shared_ptr<platform::Label> cameraIcon;
  // The picked photo; null when the slot is empty.
  std::shared_ptr<platform::Image> nowImage;
  std::weak_ptr<platform::ViewController> parentController;
  // The picker presented last.
  std::shared_ptr<QenImagePickerController> pickerController;
  // Layout outlet; no code uses it.
  std::weak_ptr<platform::Button> buttonClose;

  // Told after every change of the photo (picked, replaced or removed).
  std::function<void()> onPhotoChanged;

 private:
  void dismissPicker(QenImagePickerController& picker);
  bool built_ = false;
};
