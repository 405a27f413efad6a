#include "Platform/ui/image_picker.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/system_text.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/services/camera.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/scroll_view.h"

namespace platform {

namespace {
// Pixels a side of an edited picture at most: the phone's screen width.
constexpr int kEditedSide = 640;

struct Sources {
  ImagePickerController::SourceProvider provider;
  std::vector<ImagePickerController::SourceType> available;
};
Sources& TheSources() {
  struct Tag;
  return PlatformValue<Tag, Sources>();
}

// The picker's own texts, in the device's language as the system's are.
std::string PickerText(const std::string& key) {
  if (key == "title") return SystemText("Photos");
  if (key == "cancel") return SystemText("Cancel");
  if (key == "empty") return SystemText("No Photos");
  return key;
}

// The middle square of the picture, scaled to `px` pixels a side at `scale`: the picture scaled
// so that its shorter side fills the square, drawn straight into it. A long thin picture keeps its
// proportions and needs no scaled copy of its whole length.
std::shared_ptr<Image> MiddleSquare(const Image& image, int px, double scale) {
  const double w = image.pixelWidth(), h = image.pixelHeight();
  const double s = std::min(w, h);
  if (s < 1 || px < 1) return nullptr;
  const double k = px / s / scale;  // points of the square a pixel of the picture
  const double side = px / scale;
  BitmapContext square({side, side}, scale);
  square.context().drawImage(image, {(side - w * k) / 2, (side - h * k) / 2, w * k, h * k});
  return square.takeImage();
}

// The grid of the library's pictures: four thumbnails a row, newest name last.
class PhotoLibraryScreen : public ViewController {
 public:
  static constexpr std::size_t kMaxListed = 300;
  static constexpr double kGap = 2;
  static constexpr int kColumns = 4;

  void loadView() override {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::white());
    setView(v);
  }

  void viewDidLoad() override {
    setTitle(PickerText("title"));
    auto cancel = BarButtonItem::withTitle(PickerText("cancel"));
    std::weak_ptr<ViewController> weak = shared_from_this();
    cancel->setTarget(this, "cancel", [weak](BarButtonItem&) {
      auto self = weak.lock();
      if (!self) return;
      if (auto picker =
              std::dynamic_pointer_cast<ImagePickerController>(self->navigationController()))
        picker->cancel();
    });
    navigationItem()->setRightBarButtonItem(cancel);

    scroll_ = std::make_shared<ScrollView>(view()->bounds());
    scroll_->setAccessibilityIdentifier("photo-library");
    scroll_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view()->addSubview(scroll_);
    empty_ = std::make_shared<Label>(Rect{0, 120, Screen::bounds().width(), 30});
    empty_->setText(PickerText("empty"));
    empty_->setTextColor(Color::gray());
    empty_->setTextAlignment(TextAlignment::Center);
    empty_->setHidden(true);
    scroll_->addSubview(empty_);

    // One grey cell a file at once; the pictures are decoded off the main thread, one after
    // another, and a file that cannot be decoded drops out of the grid.
    paths_ = ListPictureFiles(ImagePickerController::photoLibraryFolder(), kMaxListed);
    for (auto& path : paths_) {
      auto button = std::make_shared<Button>(Rect{});
      button->setBackgroundColor(Color::white(0.9));
      button->setClipsToBounds(true);
      button->addTarget(
          this, "pick",
          [weak, path](Control&) {
            auto self = weak.lock();
            if (!self) return;
            std::string err;
            auto full = LoadPictureFile(path, &err);
            if (!full) {
              Log("Photo library: cannot read " + path + " (" + err + ")");
              return;
            }
            full->setName(path.substr(path.find_last_of('/') + 1));
            if (auto picker =
                    std::dynamic_pointer_cast<ImagePickerController>(self->navigationController()))
              picker->finishPicking(full);
          },
          ControlEventTouchUpInside);
      scroll_->addSubview(button);
      cells_.push_back({button, false});
    }
    layoutCells();
    if (paths_.empty()) {
      empty_->setHidden(false);
      return;
    }
    decodeFrom(0);
  }

  // Decodes the picture of cell `index` off the main thread; its thumbnail comes back on the main
  // loop, which then starts the next. A library of many large pictures thus holds no work past
  // the loop's end: an application that ends meanwhile waits for the one picture being decoded,
  // not for the rest of the library.
  void decodeFrom(std::size_t index) {
    if (index >= paths_.size()) return;
    std::weak_ptr<PhotoLibraryScreen> me =
        std::static_pointer_cast<PhotoLibraryScreen>(shared_from_this());
    DispatchQueue::global(DispatchQueue::Priority::Default)
        .async([me, index, path = paths_[index], side = cellSide()] {
          if (me.expired()) return;
          std::string error;
          auto image = LoadPictureFile(path, &error);
          std::shared_ptr<Image> thumb = image ? Thumbnail(*image, side) : nullptr;
          if (!image) Log("Photo library: skipped " + path + " (" + error + ")");
          DispatchMainAsync([me, index, thumb] {
            auto self = me.lock();
            if (!self) return;
            self->thumbnailReady(index, thumb);
            self->decodeFrom(index + 1);
          });
        });
  }

  // The cells still in the grid, in order (tests and the driver find them as "photo-N").
  void thumbnailReady(std::size_t index, std::shared_ptr<Image> thumb) {
    if (index >= cells_.size()) return;
    if (thumb) {
      cells_[index].button->setBackgroundImage(thumb);
    } else {
      cells_[index].broken = true;
      cells_[index].button->removeFromSuperview();
    }
    layoutCells();
  }

 private:
  struct Cell {
    std::shared_ptr<Button> button;
    bool broken;
  };
  static double cellSide() { return (Screen::bounds().width() - kGap * (kColumns - 1)) / kColumns; }
  void layoutCells() {
    double side = cellSide();
    int shown = 0;
    for (auto& c : cells_) {
      if (c.broken) continue;
      c.button->setFrame(
          {(shown % kColumns) * (side + kGap), (shown / kColumns) * (side + kGap), side, side});
      c.button->setAccessibilityIdentifier("photo-" + std::to_string(shown));
      ++shown;
    }
    int rows = (shown + kColumns - 1) / kColumns;
    scroll_->setContentSize({Screen::bounds().width(), rows * (side + kGap)});
    empty_->setHidden(shown > 0);
  }

  std::shared_ptr<ScrollView> scroll_;
  std::shared_ptr<Label> empty_;
  std::vector<std::string> paths_;
  std::vector<Cell> cells_;

  // A square thumbnail of `side` points (2x), the middle of the picture.
  static std::shared_ptr<Image> Thumbnail(const Image& image, double side) {
    return MiddleSquare(image, int(std::lround(side * Screen::scale())), Screen::scale());
  }
};

class EmptySourceScreen : public ViewController {
 public:
  void loadView() override {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::black());
    auto label = std::make_shared<Label>(Rect{0, 0, v->bounds().width(), v->bounds().height()});
    label->setText(SystemText("No image source"));
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    v->addSubview(label);
    setView(v);
  }
};
}  // namespace

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
  if (type == SourceType::PhotoLibrary || type == SourceType::SavedPhotosAlbum) return true;
  if (StillCamera::deviceHasCamera()) return true;
  auto& a = TheSources().available;
  return std::find(a.begin(), a.end(), type) != a.end();
}

std::string ImagePickerController::photoLibraryFolder() {
  std::string folder = "~/Pictures";
  auto options = DeviceOptions::current();
  if (options) {
    const auto& raw = options->raw();
    auto it = raw.find("photo_library");
    if (it != raw.end() && it->is_string() && !it->get<std::string>().empty())
      folder = it->get<std::string>();
  }
  return ExpandHome(folder);
}

void ImagePickerController::setSourceProvider(SourceProvider provider,
                                              std::vector<SourceType> available) {
  TheSources().provider = std::move(provider);
  TheSources().available = std::move(available);
}

void ImagePickerController::resetSources() { TheSources() = Sources{}; }

ImagePickerController::ImagePickerController()
    : NavigationController(std::make_shared<PhotoLibraryScreen>()) {}

void ImagePickerController::setSourceType(SourceType t) {
  if (!isSourceTypeAvailable(t)) {
    Log("Image source not available; the picker keeps its source");
    return;
  }
  if (t == sourceType_) return;
  bool library = t != SourceType::Camera;
  sourceType_ = t;
  std::shared_ptr<ViewController> root;
  if (library)
    root = std::make_shared<PhotoLibraryScreen>();
  else
    root = std::make_shared<EmptySourceScreen>();
  setViewControllers({root}, false);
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
  // With editing allowed the phone's picker hands back the square its crop box held: left where
  // it starts, the middle of the picture, at most the screen's width.
  if (allowsEditing_ && image) {
    int side = std::min({kEditedSide, image->pixelWidth(), image->pixelHeight()});
    media.editedImage = MiddleSquare(*image, side, 1);
    if (media.editedImage) media.editedImage->setName(image->name());
  }
  if (auto d = delegate_.lock()) d->didFinishPickingMedia(*this, media);
}

void ImagePickerController::cancel() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->didCancel(*this);
}

}  // namespace platform
