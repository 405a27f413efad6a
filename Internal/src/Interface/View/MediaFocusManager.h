#pragma once
// The process-wide holder of the tap-to-zoom media viewer: the home screen makes the viewer and
// stores it here; the post cells install it on their photos.
#include <memory>
#include <mutex>

#include "Platform/ui/readymade_media_zoom.h"

class MediaFocusManager {
 public:
  static std::shared_ptr<MediaFocusManager> Instance();
  // Tests: drops the holder and its viewer.
  static void resetInstance();

  std::shared_ptr<platform::MediaZoomViewer> manager() const;
  void setManager(std::shared_ptr<platform::MediaZoomViewer> viewer);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::MediaZoomViewer> manager_;
};
