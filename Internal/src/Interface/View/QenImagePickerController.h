#pragma once
// The full-screen camera with live filters: the back camera's picture cut to a square through
// the selected filter (and the selective blur), switched cameras, ten filters on a strip, tap to
// focus, freeze, retake, or a photo from the library instead; "Done" hands the filtered photo to
// the delegate as JPEG data under the single key "data". The picker never dismisses itself.
//
// Made with its plain constructor (the nib "QenImagePicker"; built in code when no such nib is
// registered), then setDelegate, optionally setIsNeedRect(true), then presented.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/services/camera.h"
#include "Platform/services/filter_preview_view.h"
#include "Platform/services/image_filter.h"
#include "Platform/ui/button.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/image_picker.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/view_controller.h"

class QenBlurOverlayView;
class QenImagePickerController;

// The picked photo: {"data": JPEG bytes}.
using QenImagePickerInfo = std::map<std::string, std::vector<std::uint8_t>>;

class QenImagePickerDelegate {
 public:
  virtual ~QenImagePickerDelegate() = default;
  virtual void imagePickerController(QenImagePickerController& picker,
                                     const QenImagePickerInfo& info) = 0;
  virtual void imagePickerControllerDidCancel(QenImagePickerController& picker) = 0;
};

class QenImagePickerController : public platform::ViewController,
                                 public platform::ImagePickerControllerDelegate {
 public:
  static constexpr const char* kNibName = "QenImagePicker";
  static constexpr int kFilterCount = 10;

  QenImagePickerController();
  QenImagePickerController(std::string nibName, std::string bundle);
  ~QenImagePickerController() override;

  std::shared_ptr<QenImagePickerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<QenImagePickerDelegate> d) { delegate_ = std::move(d); }
  bool isNeedRect() const { return isNeedRect_; }
  void setIsNeedRect(bool v) { isNeedRect_ = v; }
  double outputJPEGQuality() const { return outputJPEGQuality_; }
  void setOutputJPEGQuality(double q) { outputJPEGQuality_ = q; }
  std::shared_ptr<platform::FilterPreviewView> imageView() const;
  void setImageView(std::shared_ptr<platform::FilterPreviewView> v);

  // ---- what a nib (or the in-code layout) connects
  // A builder registered as the nib "QenImagePicker" gets the picker (QenImagePickerController*)
  // as its owner and returns the picker's root view first; it connects each outlet with
  // setOutlet and each button's touch-up-inside with actionNamed(selector). The preview, the
  // filter buttons, the veil and the focus mark are made in code.
  // Sets the outlet of that name ("cameraToggleButton", ...); false for an unknown name or a view
  // of the wrong kind.
  bool setOutlet(const std::string& name, const std::shared_ptr<platform::View>& view);
  // The action of that selector ("takePhoto:", "switchCamera", ...), bound weakly to this picker;
  // empty for an unknown selector.
  platform::Control::Action actionNamed(const std::string& selector);
  static const std::vector<std::string>& outletNames();
  static const std::vector<std::string>& actionNames();

  // ---- view callbacks
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  bool supportsPortraitOnly() const { return true; }

  // ---- actions
  void takePhoto(const void* sender);
  void retakePhoto(const void* sender);
  void cancel(const void* sender);
  void switchToLibrary(const void* sender);
  void switchCamera();
  void toggleFlash(platform::Button* sender);
  void toggleBlur(const void* sender);
  void toggleFilters(platform::Button* sender);
  void filterClicked(platform::Button* sender);
  void handlePan(platform::GestureRecognizer& g);
  void handlePinch(platform::PinchGestureRecognizer& g);
  void handleTapToFocus(platform::GestureRecognizer& g);

  // ---- internal steps
  void loadFilters();
  void setUpCamera();
  void setFilter(int index);
  void prepareFilter();
  void prepareLiveFilter();
  void prepareStaticFilter();
  void removeAllTargets();
  void showFilters();
  void hideFilters();
  void showBlurOverlay(bool show);
  void moveBlurCircle(platform::GestureRecognizer& g, const std::function<void()>& resize);
  void flashBlurOverlay();

  // The filter of the list at `index` (anything outside 0...9: pass-through).
  static std::shared_ptr<platform::ImageFilter> MakeFilter(int index);

  // ---- the system picker's delegate
  void didFinishPickingMedia(platform::ImagePickerController& picker,
                             const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;

  // ---- chain and state (read by tests)
  std::shared_ptr<platform::StillCamera> stillCamera;
  std::shared_ptr<platform::CropFilter> cropFilter;
  std::shared_ptr<platform::ImageFilter> filter;
  std::shared_ptr<platform::SelectiveBlurFilter> blurFilter;
  std::shared_ptr<platform::PictureSource> staticPicture;
  int staticPictureOriginalOrientation = 0;
  bool isStatic = false;
  bool hasBlur = false;
  int selectedFilter = 0;

  // ---- outlets (non-owning)
  std::weak_ptr<platform::Button> cameraToggleButton, photoCaptureButton, blurToggleButton,
      flashToggleButton, cancelButton, retakeButton, filtersToggleButton, libraryToggleButton;
  std::weak_ptr<platform::ScrollView> filterScrollView;
  std::weak_ptr<platform::ImageView> filtersBackgroundImageView;
  std::weak_ptr<platform::View> photoBar, topBar;

  std::shared_ptr<QenBlurOverlayView> blurOverlayView;
  std::shared_ptr<platform::ImageView> focusView;
  // The crop-band guide lines and their tip, when isNeedRect (tests read them).
  std::vector<std::shared_ptr<platform::View>> guideLines;
  std::shared_ptr<platform::View> guideTip;

 private:
  void sharedInit();
  void buildLayoutInCode();
  bool deviceHasCamera() const;
  std::shared_ptr<QenImagePickerController> self();
  std::weak_ptr<QenImagePickerController> weakSelf();

  std::string nibName_;
  std::weak_ptr<QenImagePickerDelegate> delegate_;
  bool isNeedRect_ = false;
  double outputJPEGQuality_ = 1.0;
  mutable std::mutex imageViewMutex_;
  std::shared_ptr<platform::FilterPreviewView> imageView_;
  std::once_flag showLibraryOnceToken_;
};
