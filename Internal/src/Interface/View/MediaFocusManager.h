#pragma once
// The process-wide holder of the tap-to-zoom media viewer: the home screen makes the viewer and
// stores it here; the post cells install it on their photos.
#include <memory>
#include <mutex>

#include "Platform/base/singleton.h"
#include "Platform/ui/readymade_media_zoom.h"

class MediaFocusManager : public platform::Singleton<MediaFocusManager> {
 public:
  std::shared_ptr<platform::MediaZoomViewer> manager() const;
  void setManager(std::shared_ptr<platform::MediaZoomViewer> viewer);

 private:
  friend class platform::Singleton<MediaFocusManager>;
  MediaFocusManager() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<platform::MediaZoomViewer> manager_;
};
