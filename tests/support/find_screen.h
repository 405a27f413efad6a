#pragma once
// Finding a screen in the window's tree of screens, for tests driving the whole application.
#include <memory>

#include "Platform/ui/view_controller.h"

namespace testing_support {

// The first screen of type T among `from`'s screens: itself, its children (navigation stacks
// and containers) and what it presents.
template <typename T>
std::shared_ptr<T> FindScreen(const std::shared_ptr<platform::ViewController>& from) {
  if (!from) return nullptr;
  if (auto t = std::dynamic_pointer_cast<T>(from)) return t;
  for (const auto& child : from->childViewControllers())
    if (auto t = FindScreen<T>(child)) return t;
  return FindScreen<T>(from->presentedViewController());
}

}  // namespace testing_support
