#include "Interface/MainStoryboard.h"

#include "Platform/ui/navigation_controller.h"

// The screens of the table below, one include a screen, in the table's order.
#include "Interface/Scene/SceneAccountEdit.h"
#include "Interface/Scene/SceneActivity.h"
#include "Interface/Scene/SceneAutoLogin.h"
#include "Interface/Scene/SceneFirst.h"
#include "Interface/Scene/SceneFirstAccount.h"
#include "Interface/Scene/SceneFollow.h"
#include "Interface/Scene/SceneFollower.h"
#include "Interface/Scene/SceneHome.h"
#include "Interface/Scene/SceneNotification.h"
#include "Interface/Scene/SceneRegistration.h"
#include "Interface/Scene/SceneSNSLogIn.h"
#include "Interface/Scene/SceneSetting.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Interface/Scene/TwitterFriendList.h"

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
  scene("SceneVoiceRecord", ScreenInNavigation<SceneVoiceRecord>());

  // The tutorial, first screen of a navigation controller (the initial scene).
  scene("SceneTutorial", ScreenInNavigation<SceneTutorial>());

  // The last tutorial page.
  scene("SceneFirst", Screen<SceneFirst>());

  // The follow list.
  scene("FollowScene", Screen<SceneFollow>());

  // The follower list.
  scene("FollowerScene", Screen<SceneFollower>());

  // The settings.
  scene("SceneSetting", Screen<SceneSetting>());

  // The activity list.
  scene("SceneActivity", Screen<SceneActivity>());

  // Reached by transitions only: the social log-in.
  scene("SceneSNSLogIn", Screen<SceneSNSLogIn>());

  // Reached by transitions only: linking a social account.
  scene("SceneRegistration", ScreenInNavigation<SceneRegistration>());

  // Reached by transitions only: account creation.
  scene("SceneFirstAccount", ScreenInNavigation<SceneFirstAccount>());

  // Reached by transitions only: account editing.
  scene("SceneAccountEdit", Screen<SceneAccountEdit>());

  // Reached by transitions only: the notification list.
  scene("SceneNotification", Screen<SceneNotification>());

  // Reached by transitions only: the Twitter friends list.
  scene("TwitterFriendList", Screen<TwitterFriendList>());

  // Transitions (board->registerSegue) follow here, one line each, after a comment naming them.
  using Kind = platform::Storyboard::SegueKind;

  // The last tutorial page: account creation, shown over the tutorial.
  board->registerSegue(SceneFirst::kSegueCreateAccount, "SceneFirstAccount", Kind::Modal);

  // The last tutorial page: the social log-in, pushed.
  board->registerSegue(SceneFirst::kSegueLogIn, "SceneSNSLogIn", Kind::Push);

  // The settings: account editing, pushed.
  board->registerSegue(SceneSetting::kSegueEdit, "SceneAccountEdit", Kind::Push);

  // The settings: linking a social account, shown over them.
  board->registerSegue(SceneSetting::kSegueLink, "SceneRegistration", Kind::Modal);

  // The settings: the Twitter friends, pushed.
  board->registerSegue(SceneSetting::kSegueFriends, "TwitterFriendList", Kind::Push);

  // The settings: the notification list, pushed.
  board->registerSegue(SceneSetting::kSegueNotification, "SceneNotification", Kind::Push);

  // Account editing: linking a social account, shown over it.
  board->registerSegue(SceneAccountEdit::kSegueLink, "SceneRegistration", Kind::Modal);

  if (board->initialSceneIdentifier().empty()) board->setInitialScene(kInitialScene);
}

}  // namespace MainStoryboard
