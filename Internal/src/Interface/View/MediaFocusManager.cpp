/*
 * Guards the shared zoom viewer with a mutex; each reader gets its own shared_ptr copy.
 */
#include "Interface/View/MediaFocusManager.h"

std::shared_ptr<platform::MediaZoomViewer> MediaFocusManager::manager() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return manager_;
}

void MediaFocusManager::setManager(std::shared_ptr<platform::MediaZoomViewer> viewer) {
  std::lock_guard<std::mutex> lock(mutex_);
  manager_ = std::move(viewer);
}
