#pragma once
#include "Interface/Scene/SceneHome.h"
#include "Platform/ui/navigation_controller.h"
// The first-run screens in a launched application: a fresh installation, the device language,
// the application launched with its window, and a Driver on that window.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/foundation/device_options.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "support/find_screen.h"

namespace accounts_test {

inline void SetLanguage(const std::string& language) {
  platform::DeviceOptions options = *platform::DeviceOptions::current();
  options.preferredLanguages = {language};
  platform::DeviceOptions::setCurrent(options);
}

// Launches the application (the window's first screen as a new installation sees it), with the
// keyboard down as on a fresh start.
inline std::shared_ptr<AppDelegate> LaunchApp() {
  if (auto focused = platform::View::currentFirstResponder()) focused->resignFirstResponder();
  platform::Keyboard::reset();
  return ApplicationMain(nlohmann::json::object());
}

using testing_support::FindScreen;

// The first screen of type T among the window's screens: root, navigation stacks and presented.
template <typename T>
std::shared_ptr<T> FindScreen(const std::shared_ptr<AppDelegate>& app) {
  return FindScreen<T>(app->window->rootViewController());
}

}  // namespace accounts_test

// The storyboard's "SceneHome": a navigation controller whose first screen is the home screen.
inline bool IsHomeScene(const std::shared_ptr<platform::ViewController>& root) {
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root);
  if (!nav || nav->viewControllers().empty()) return false;
  return std::dynamic_pointer_cast<SceneHome>(nav->viewControllers().front()) != nullptr;
}
