#include "Interface/MainStoryboard.h"

#include "Interface/Scene/SceneHome.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"

namespace MainStoryboard {

void registerScenes() {
  auto board = platform::Storyboard::named(kName);
  if (board->initialSceneIdentifier().empty()) board->setInitialScene(kInitialScene);
  board->registerScene("SceneHome", [] {
    return platform::NavigationController::withRoot(std::make_shared<SceneHome>());
  });
}

}  // namespace MainStoryboard
