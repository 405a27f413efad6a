#include "Interface/MainStoryboard.h"

#include "Interface/Scene/SceneFirst.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Platform/ui/storyboard.h"
#include "Services/UIViewControllerAPP.h"

namespace MainStoryboard {

namespace {
// A scene that is a navigation controller around its first screen.
template <typename First>
std::shared_ptr<platform::ViewController> NavigationWith() {
  return std::make_shared<AppNavigationController>(std::make_shared<First>());
}
}  // namespace

void registerScenes() {
  auto board = platform::Storyboard::named(kName);
  if (board->initialSceneIdentifier().empty()) board->setInitialScene(kInitialScene);
  // A scene a test registered itself stays.
  auto add = [&board](const char* id, platform::Storyboard::Builder b) {
    if (!board->hasScene(id)) board->registerScene(id, std::move(b));
  };
  add("SceneTutorial", [] { return NavigationWith<SceneTutorial>(); });
  add("SceneFirst", [] { return std::make_shared<SceneFirst>(); });
}

}  // namespace MainStoryboard
