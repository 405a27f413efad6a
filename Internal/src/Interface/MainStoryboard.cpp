#include "Interface/MainStoryboard.h"

#include "Platform/ui/navigation_controller.h"

// The screens of the table below, one include a screen, in the table's order.
#include "Interface/Scene/SceneAutoLogin.h"
#include "Interface/Scene/SceneHome.h"

namespace MainStoryboard {

platform::Storyboard::Builder InNavigation(platform::Storyboard::Builder first) {
  return [first = std::move(first)]() -> std::shared_ptr<platform::ViewController> {
    return platform::NavigationController::withRoot(first());
  };
}

void registerScenes() {
  auto board = platform::Storyboard::named(kName);
  const auto scene = [&board](const char* identifier, platform::Storyboard::Builder builder) {
    if (builder) board->registerScene(identifier, std::move(builder));
  };

  // One entry a scene: a comment naming it, then its line. When you build a screen, change only
  // its line (NotBuilt() -> Screen<T>() or ScreenInNavigation<T>()) and add its include above;
  // the comments keep the entries apart so that changes to different lines merge cleanly.

  // The re-login splash, made in code by the application; listed so scripts can open it too.
  scene("SceneAutoLogin", Screen<SceneAutoLogin>());

  // The home screen, first screen of a navigation controller.
  scene("SceneHome", ScreenInNavigation<SceneHome>());

  // The record and post screen, first screen of a navigation controller.
  scene("SceneVoiceRecord", NotBuilt());

  // The tutorial, first screen of a navigation controller (the initial scene).
  scene("SceneTutorial", NotBuilt());

  // The last tutorial page.
  scene("SceneFirst", NotBuilt());

  // The follow list.
  scene("FollowScene", NotBuilt());

  // The follower list.
  scene("FollowerScene", NotBuilt());

  // The settings.
  scene("SceneSetting", NotBuilt());

  // The activity list.
  scene("SceneActivity", NotBuilt());

  // Reached by transitions only: the social log-in.
  scene("SceneSNSLogIn", NotBuilt());

  // Reached by transitions only: linking a social account.
  scene("SceneRegistration", NotBuilt());

  // Reached by transitions only: account creation.
  scene("SceneFirstAccount", NotBuilt());

  // Reached by transitions only: account editing.
  scene("SceneAccountEdit", NotBuilt());

  // Reached by transitions only: the notification list.
  scene("SceneNotification", NotBuilt());

  // Reached by transitions only: the Twitter friends list.
  scene("TwitterFriendList", NotBuilt());

  // Transitions (board->registerSegue) follow here, one line each, after a comment naming them.

  if (board->initialSceneIdentifier().empty()) board->setInitialScene(kInitialScene);
}

}  // namespace MainStoryboard
