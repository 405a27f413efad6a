#include "Interface/MainStoryboard.h"

#include "Interface/Scene/SceneAccountEdit.h"
#include "Interface/Scene/SceneFirst.h"
#include "Interface/Scene/SceneFirstAccount.h"
#include "Interface/Scene/SceneRegistration.h"
#include "Interface/Scene/SceneSNSLogIn.h"
#include "Interface/Scene/SceneSetting.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Interface/Scene/TwitterFriendList.h"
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
  add("SceneFirstAccount", [] { return NavigationWith<SceneFirstAccount>(); });
  add("SceneSNSLogIn", [] { return std::make_shared<SceneSNSLogIn>(); });
  add("SceneRegistration", [] { return NavigationWith<SceneRegistration>(); });
  add("SceneAccountEdit", [] { return std::make_shared<SceneAccountEdit>(); });
  add("SceneSetting", [] { return std::make_shared<SceneSetting>(); });
  add("TwitterFriendList", [] { return std::make_shared<TwitterFriendList>(); });
  using Kind = platform::Storyboard::SegueKind;
  board->registerSegue(SceneFirst::kSegueCreateAccount, "SceneFirstAccount", Kind::Modal);
  board->registerSegue(SceneFirst::kSegueLogIn, "SceneSNSLogIn", Kind::Push);
  board->registerSegue(SceneSetting::kSegueEdit, "SceneAccountEdit", Kind::Push);
  board->registerSegue(SceneSetting::kSegueLink, "SceneRegistration", Kind::Modal);
  board->registerSegue(SceneSetting::kSegueFriends, "TwitterFriendList", Kind::Push);
  board->registerSegue(SceneAccountEdit::kSegueLink, "SceneRegistration", Kind::Modal);
}

}  // namespace MainStoryboard
