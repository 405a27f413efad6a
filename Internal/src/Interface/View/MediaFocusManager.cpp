#include "Interface/View/MediaFocusManager.h"

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<MediaFocusManager> gInstance;
}  // namespace

std::shared_ptr<MediaFocusManager> MediaFocusManager::Instance() {
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<MediaFocusManager>();
  return gInstance;
}

void MediaFocusManager::resetInstance() {
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  gInstance.reset();
}

std::shared_ptr<platform::MediaZoomViewer> MediaFocusManager::manager() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return manager_;
}

void MediaFocusManager::setManager(std::shared_ptr<platform::MediaZoomViewer> viewer) {
  std::lock_guard<std::mutex> lock(mutex_);
  manager_ = std::move(viewer);
}
