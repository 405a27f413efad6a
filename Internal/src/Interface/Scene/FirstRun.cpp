#include "Interface/Scene/FirstRun.h"

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/SceneHome.h"
#include "Platform/base/log.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"

namespace FirstRun {

std::shared_ptr<platform::ViewController> MakeHomeRoot(platform::ViewController& from,
                                                       bool firstTime) {
  auto board = from.storyboard();
  if (!board) board = platform::Storyboard::named(MainStoryboard::kName);
  auto home = board->instantiateViewControllerWithIdentifier("SceneHome");
  // The home screen at the top of the scene's navigation stack (or the scene itself) chooses its
  // first load from the flag, so it is set before the screen's view is loaded.
  std::shared_ptr<SceneHome> screen = std::dynamic_pointer_cast<SceneHome>(home);
  if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(home)) {
    if (auto top = nav->topViewController()) screen = std::dynamic_pointer_cast<SceneHome>(top);
  }
  if (screen) {
    if (screen->isViewLoaded()) platform::Log("first run: the home screen was loaded too early");
    screen->isFirstTime = firstTime;
  } else {
    platform::Log("first run: \"SceneHome\" holds no home screen");
  }
  if (auto app = AppDelegate::shared(); app && app->window)
    app->window->setRootViewController(home);
  return home;
}

}  // namespace FirstRun
