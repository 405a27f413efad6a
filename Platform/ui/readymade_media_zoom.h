#pragma once
// The tap-to-zoom media viewer: installed on views, a tap on one shows its picture full size
// over the parent screen the delegate names (in the frame it gives); a tap on the picture closes
// it. The delegate supplies the picture and, when there is one, the address of a larger one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/image.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/view_controller.h"

namespace platform {

class MediaZoomViewer;

class MediaZoomViewerDelegate {
 public:
  virtual ~MediaZoomViewerDelegate() = default;
  virtual std::shared_ptr<Image> imageForView(MediaZoomViewer& viewer, View& view) {
    return nullptr;
  }
  // Where the zoomed picture goes, in the parent screen's view (absent: its bounds).
  virtual std::optional<Rect> finalFrameForView(MediaZoomViewer& viewer, View& view) {
    return std::nullopt;
  }
  virtual std::shared_ptr<ViewController> parentViewController(MediaZoomViewer& viewer) = 0;
  virtual std::optional<std::string> mediaURLForView(MediaZoomViewer& viewer, View& view) {
    return std::nullopt;
  }
  virtual std::optional<std::string> titleForView(MediaZoomViewer& viewer, View& view) {
    return std::nullopt;
  }
  virtual void viewerWillAppear(MediaZoomViewer& viewer) {}
  virtual void viewerDidDisappear(MediaZoomViewer& viewer) {}
};

class MediaZoomViewer : public std::enable_shared_from_this<MediaZoomViewer> {
 public:
  MediaZoomViewer() = default;
  std::shared_ptr<MediaZoomViewerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MediaZoomViewerDelegate> d) { delegate_ = std::move(d); }
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double d) { animationDuration_ = d; }

  // Installing twice on one view adds one tap only. The view takes touches afterwards.
  void installOnView(const std::shared_ptr<View>& view);
  void installOnViews(const std::vector<std::shared_ptr<View>>& views);
  void uninstallOnView(const std::shared_ptr<View>& view);

  // Shows `view`'s picture zoomed (what a tap on it does). False when the delegate gives no
  // parent screen or no picture.
  bool startFocusingView(const std::shared_ptr<View>& view);
  void endFocusing();
  bool isFocusing() const { return bool(overlay_); }
  std::shared_ptr<View> focusedView() const { return focused_.lock(); }
  // The overlay shown while focusing ("media.viewer"), its picture and the large picture's address.
  std::shared_ptr<View> overlay() const { return overlay_; }
  const std::optional<std::string>& mediaURL() const { return mediaURL_; }

 private:
  std::weak_ptr<MediaZoomViewerDelegate> delegate_;
  double animationDuration_ = 0.5;
  std::shared_ptr<View> overlay_;
  std::weak_ptr<View> focused_;
  std::optional<std::string> mediaURL_;
};

}  // namespace platform
