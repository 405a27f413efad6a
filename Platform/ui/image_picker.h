#pragma once
// The system image picker: a navigation controller with a source type, an overlay, and the
// delegate that hears of a picked image or a cancel.
//
// The photo library (and saved photos album) source is always there: a grid of the pictures in
// the folder that the device options name ("photo_library", "~/Pictures" by default). Pictures
// are untrusted: each is decoded with the decoders' checks (at most 8192 pixels a side: a larger
// JPEG is read at 1/2, 1/4 or 1/8 of its size); a file that cannot be decoded is not listed.
// Picking one hands it to the delegate as the original image and, when editing is allowed, as the
// edited image the phone's crop box gives when left where it starts: the middle square, at most 640
// pixels a side. Cancel sends a cancel.
//
// The camera source is available when the device options name a camera or a provider installed
// by setSourceProvider says so; the picker itself shows no camera screen.
#include <functional>
#include <memory>
#include <string>

#include "Platform/graphics/image.h"
#include "Platform/ui/navigation_controller.h"

namespace platform {

class ImagePickerController;

struct PickedMedia {
  std::shared_ptr<Image> originalImage;
  std::shared_ptr<Image> editedImage;
  std::string mediaType = "public.image";
};

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void didFinishPickingMedia(ImagePickerController& picker, const PickedMedia& media) {}
  virtual void didCancel(ImagePickerController& picker) {}
};

class ImagePickerController : public NavigationController {
 public:
  enum class SourceType { PhotoLibrary, Camera, SavedPhotosAlbum };
  enum class CameraDevice { Rear, Front };

  // Whether a source can be used.
  static bool isSourceTypeAvailable(SourceType type);
  // The image a source gives when the picker takes or picks (installed by the camera layer).
  using SourceProvider = std::function<std::shared_ptr<Image>(SourceType)>;
  static void setSourceProvider(SourceProvider provider, std::vector<SourceType> available);
  static void resetSources();

  ImagePickerController();

  SourceType sourceType() const { return sourceType_; }
  // An unavailable source is refused (logged) and the type stays.
  void setSourceType(SourceType t);
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool a) { allowsEditing_ = a; }
  bool showsCameraControls() const { return showsCameraControls_; }
  void setShowsCameraControls(bool s) { showsCameraControls_ = s; }
  CameraDevice cameraDevice() const { return cameraDevice_; }
  void setCameraDevice(CameraDevice d) { cameraDevice_ = d; }
  std::shared_ptr<View> cameraOverlayView() const { return overlay_; }
  void setCameraOverlayView(std::shared_ptr<View> v);
  std::shared_ptr<ImagePickerControllerDelegate> pickerDelegate() const { return delegate_.lock(); }
  void setPickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) {
    delegate_ = std::move(d);
  }

  // Takes a picture from the source; false (nothing sent) when the source gives none.
  bool takePicture();
  // Hands `image` to the delegate as picked.
  void finishPicking(std::shared_ptr<Image> image);
  void cancel();

  // The folder the photo library lists (device options "photo_library", "~" expanded).
  static std::string photoLibraryFolder();

 private:
  SourceType sourceType_ = SourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  bool showsCameraControls_ = true;
  CameraDevice cameraDevice_ = CameraDevice::Rear;
  std::shared_ptr<View> overlay_;
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace platform
