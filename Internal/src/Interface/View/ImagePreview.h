#pragma once
// The photo slot of the record screen: a grey box with a dashed border and a camera glyph. A tap
// opens the camera and filter picker; the picked photo fills the slot, and onClose empties it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/view.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class ViewController;
}  // namespace platform

class ImagePreview : public platform::View, public platform::GestureRecognizerDelegate {
 public:
  // What the picker hands back: the one key "data" with the JPEG bytes of the photo.
  using PickerInfo = std::map<std::string, std::vector<std::uint8_t>>;

  explicit ImagePreview(const platform::Rect& frame);
  static std::shared_ptr<ImagePreview> initWithFrame(const platform::Rect& frame);

  // Builds the slot for its frame's size (called once, when the slot is made).
  void setup();
  // Empties the slot; the sender is not read.
  void onClose(const void* sender = nullptr);
  void changeToNeutral();
  // Opens the picker over `parentController`.
  void tapGesture(platform::GestureRecognizer& g);

  // The picker's answers. A null info only closes the picker.
  void imagePickerController_didFinishPickingMediaWithInfo(
      const std::shared_ptr<platform::ViewController>& picker, const PickerInfo* info);
  void imagePickerControllerDidCancel(const std::shared_ptr<platform::ViewController>& picker);

  // Makes the picker that a tap presents (the camera and filter picker of the application, set
  // where it is built); without one a tap opens nothing.
  using PickerFactory =
      std::function<std::shared_ptr<platform::ViewController>(ImagePreview& slot, bool isNeedRect)>;
  static void setPickerFactory(PickerFactory factory);

  std::shared_ptr<platform::ImageView> imageView;
  std::shared_ptr<platform::Label> cameraIcon;
  // The picked photo; null when the slot is empty.
  std::shared_ptr<platform::Image> nowImage;
  std::weak_ptr<platform::ViewController> parentController;
  std::shared_ptr<platform::ViewController> pickerController;
  // Layout outlet; no code uses it.
  std::weak_ptr<platform::Button> buttonClose;

  // Told after every change of the photo (picked, replaced or removed).
  std::function<void()> onPhotoChanged;

 private:
  void dismissPicker(const std::shared_ptr<platform::ViewController>& picker);
  bool built_ = false;
};
