/*
 * Shows a picture that is fetched in one of two ways: by its own UIImageAsyncLoader for names that
 * start with "http", or from the backend file store for any other name. Each load starts a grey
 * busy indicator. Both paths end in showImage, which stops the indicator. The loader reaches it
 * through doneDownLoad and failedDownLoad; the file store reaches it through its completion
 * callback. showImage also lays the view out: round corners, and with resizeFromImage a height
 * taken from the picture's aspect ratio on the width of the first frame. abort cancels both
 * sources.
 */
#include "Interface/View/UIImageViewAsync.h"

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/services/image_loader.h"
#include "Services/UIGrayActivityIndicator.h"

// The default picture is whatever image the view holds when it is built.
UIImageViewAsync::UIImageViewAsync() { defaultImage_ = image(); }

UIImageViewAsync::UIImageViewAsync(const platform::Rect& frame) : platform::ImageView(frame) {
  defaultImage_ = image();
  // firstRect_ stays fixed while showImage changes the frame, so repeated resizes start from the
  // same width each time.
  firstRect_ = frame;
}

UIImageViewAsync::~UIImageViewAsync() { abort(); }

// Works only once the view is owned by a shared_ptr, so neither the constructors nor the
// destructor can use it.
std::shared_ptr<UIImageViewAsync> UIImageViewAsync::self() {
  return std::static_pointer_cast<UIImageViewAsync>(
      std::static_pointer_cast<platform::View>(platform::View::shared_from_this()));
}

void UIImageViewAsync::awakeFromNib() {
  platform::ImageView::awakeFromNib();
  // A view from a nib takes its nib frame as the width reference instead.
  firstRect_ = frame();
}

bool UIImageViewAsync::setValueForKey(const std::string& key, const platform::NibValue& value) {
  if (key == "cornerCircle") {
    // A missing or non-boolean value counts as false.
    cornerCircle_ = value.asBool().value_or(false);
    return true;
  }
  if (key == "resizeFromImage") {
    resizeFromImage_ = value.asBool().value_or(false);
    return true;
  }
  return platform::ImageView::setValueForKey(key, value);
}

void UIImageViewAsync::loadImage(const std::optional<std::string>& name) {
  // The indicator is made on first use and started on every call. In the empty-name case,
  // showImage stops it again at once.
  if (!indicator_) indicator_ = UIGrayActivityIndicator::initWithParent(self());
  indicator_->startAnimating();
  if (!name || name->empty()) {
    showImage(nullptr);
    return;
  }
  if (name->rfind("http", 0) == 0) {
    // The old load is stopped before its loader is replaced. The new loader starts with the
    // default picture and this view as its delegate.
    abort();
    loader_ = std::make_shared<UIImageAsyncLoader>();
    loader_->loadImage(*name, defaultImage_, self());
    return;
  }
  loadImageNCMB(*name);
}

void UIImageViewAsync::loadImageNCMB(const std::string& name) {
  // abort also stops a running web loader, so only the file store fetch is left.
  abort();
  file_ = platform::BackendFile::fileWithName(name);
  // The callback holds the view weakly, so a pending fetch does not keep it alive; a result that
  // arrives after the view is gone is dropped.
  std::weak_ptr<UIImageViewAsync> weak = self();
  file_->getDataInBackground(
      [weak](std::optional<platform::BackendFile::Data> data,
             std::optional<platform::BackendError> error) {
        auto view = weak.lock();
        if (!view) return;
        if (error || !data) {
          view->showImage(nullptr);
        } else {
          view->doneNCMB(*data);
        }
      },
      [](int percent) { platform::Log(platform::Fmt("progress: %d", percent)); });
}

void UIImageViewAsync::doneNCMB(const std::vector<std::uint8_t>& data) {
  showImage(platform::DecodeImageWithinLimits(data, platform::ImageLoaderLimits{}));
}

bool UIImageViewAsync::doneDownLoad(std::shared_ptr<platform::Image> image) {
  showImage(std::move(image));
  return true;
}

bool UIImageViewAsync::failedDownLoad() {
  showImage(nullptr);
  return true;
}

void UIImageViewAsync::assignLoader(const std::shared_ptr<UIImageAsyncLoader>& loader) {
  // The view does not keep this loader, so abort does not stop it. If the loader has already
  // finished, addDelegate calls doneDownLoad at once, replacing the default picture.
  showImage(defaultImage_);
  if (loader) loader->addDelegate(self());
}

void UIImageViewAsync::showImage(std::shared_ptr<platform::Image> image) {
  if (indicator_) indicator_->stopAnimating();
  platform::Log("called showImage");
  platform::ImageView::setImage(image);
  // With no autoresizing, a resize of the superview cannot undo the frame set below.
  setAutoresizingMask(platform::AutoresizingNone);
  const platform::Rect f = frame();
  if (cornerCircle_) {
    setClipsToBounds(true);
    // Half the width gives a circle only when the frame is square. It uses the frame from before
    // any resize below.
    layer().cornerRadius = f.width() / 2;
  }
  if (resizeFromImage_) {
    // A picture without width has no aspect ratio: it counts as none.
    if (image && image->size().width > 0) {
      // Example: firstRect_ width 100 and a 200×300 picture give a frame of 100×150 at
      // firstRect_'s origin.
      const double w = firstRect_.width();
      setFrame(platform::Rect(firstRect_.origin,
                              platform::Size(w, w * image->size().height / image->size().width)));
    } else {
      // With no picture the view collapses to zero size at its current origin.
      setFrame(platform::Rect(f.origin, platform::Size(0, 0)));
    }
  }
}

void UIImageViewAsync::abort() {
  // The loader is aborted but kept; the file fetch is cancelled and dropped.
  if (loader_) loader_->abort();
  if (file_) file_->cancel();
  file_.reset();
}
