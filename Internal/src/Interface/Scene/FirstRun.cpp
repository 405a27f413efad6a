#include "Interface/Scene/FirstRun.h"

#include "Interface/MainStoryboard.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"

namespace FirstRun {

std::shared_ptr<platform::ViewController> MakeHomeRoot(platform::ViewController& from,
                                                       bool firstTime) {
  auto board = from.storyboard();
  if (!board) board = platform::Storyboard::named(MainStoryboard::kName);
  auto home = board->instantiateViewControllerWithIdentifier("SceneHome");
  (void)firstTime;  // the home screen takes it once it is built
  if (auto app = AppDelegate::shared(); app && app->window)
    app->window->setRootViewController(home);
  return home;
}

}  // namespace FirstRun
