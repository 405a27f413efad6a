#include "Platform/ui/image_picker.h"

#include <algorithm>

#include "Platform/base/log.h"
#include "Platform/base/shared_state.h"
#include "Platform/ui/label.h"
#include "Platform/ui/screen.h"

namespace platform {

namespace {
struct Sources {
  ImagePickerController::SourceProvider provider;
  std::vector<ImagePickerController::SourceType> available;
};
Sources& TheSources() {
  static Sources s;
  return s;
}

class EmptySourceScreen : public ViewController {
 public:
  void loadView() override {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::black());
    auto label = std::make_shared<Label>(Rect{0, 0, v->bounds().width(), v->bounds().height()});
    label->setText("No image source");
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    v->addSubview(label);
    setView(v);
  }
};
}  // namespace

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
  auto& a = TheSources().available;
  return std::find(a.begin(), a.end(), type) != a.end();
}

void ImagePickerController::setSourceProvider(SourceProvider provider,
                                              std::vector<SourceType> available) {
  TheSources().provider = std::move(provider);
  TheSources().available = std::move(available);
}

void ImagePickerController::resetSources() { TheSources() = Sources{}; }

ImagePickerController::ImagePickerController()
    : NavigationController(std::make_shared<EmptySourceScreen>()) {}

void ImagePickerController::setSourceType(SourceType t) {
  if (!isSourceTypeAvailable(t)) {
    Log("Image source not available; the picker keeps its source");
    return;
  }
  sourceType_ = t;
}

void ImagePickerController::setCameraOverlayView(std::shared_ptr<View> v) {
  if (overlay_) overlay_->removeFromSuperview();
  overlay_ = std::move(v);
  if (overlay_) {
    auto root = viewControllers().empty() ? nullptr : viewControllers().front();
    if (root) root->view()->addSubview(overlay_);
  }
}

bool ImagePickerController::takePicture() {
  auto& s = TheSources();
  if (!s.provider || !isSourceTypeAvailable(sourceType_)) return false;
  auto image = s.provider(sourceType_);
  if (!image) return false;
  finishPicking(image);
  return true;
}

void ImagePickerController::finishPicking(std::shared_ptr<Image> image) {
  auto keep = shared_from_this();
  PickedMedia media;
  media.originalImage = image;
  if (allowsEditing_) media.editedImage = image;
  if (auto d = delegate_.lock()) d->didFinishPickingMedia(*this, media);
}

void ImagePickerController::cancel() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->didCancel(*this);
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 = platform::RegisterReset(platform::ResetGroup::Platform,
                                             platform::ImagePickerController::resetSources);
}  // namespace
