#pragma once
// Stand-in until the home screen's holder of the tap-to-zoom media viewer arrives.
#include <memory>

#include "Platform/ui/readymade_media_zoom.h"

class MediaFocusManager {
 public:
  static std::shared_ptr<MediaFocusManager> Instance() {
    static auto instance = std::make_shared<MediaFocusManager>();
    return instance;
  }
  std::shared_ptr<platform::MediaZoomViewer> manager() const { return manager_; }
  void setManager(std::shared_ptr<platform::MediaZoomViewer> viewer) { manager_ = std::move(viewer); }

 private:
  std::shared_ptr<platform::MediaZoomViewer> manager_;
};
