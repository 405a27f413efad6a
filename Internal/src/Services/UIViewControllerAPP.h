#pragma once
// The navigation bar look and status bar style shared by every screen of the application.
#include <memory>

#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/view_controller.h"

namespace UIViewControllerAPP {
// White title and tint on the brand red bar, when the screen has a navigation controller.
void setNavigationDefault(platform::ViewController& screen);
}  // namespace UIViewControllerAPP

// Every navigation controller of the application: the status bar is its top screen's.
class AppNavigationController : public platform::NavigationController {
 public:
  using platform::NavigationController::NavigationController;
};
