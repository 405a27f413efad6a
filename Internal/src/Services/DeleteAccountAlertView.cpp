/*
 * Shows the delete question once at a time and, on "YES", chains service deletion, local
 * withdrawal and a reset to the tutorial scene.
 */
#include "Services/DeleteAccountAlertView.h"

#include "Platform/ui/application.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/NETUserDelete.h"
#include "Services/UserDataManager.h"

void DeleteAccountAlertView::doAlert() {
  // A second call while the question is up shows nothing.
  if (isRendered) return;
  isRendered = true;
  auto alert = std::make_shared<platform::AlertView>("", NETBase::Localized("Delete_check"),
                                                     weak_from_this(), "NO",
                                                     std::vector<std::string>{"YES"});
  alert->show();
}

void DeleteAccountAlertView::clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) {
  // Cleared before any early return, so any answer lets the next doAlert show again.
  isRendered = false;
  // Index 0 is "NO" and 1 is "YES".
  if (buttonIndex != 1) return;
  auto manager = UserDataManager::Instance();
  const std::optional<std::string> userId = manager->getUserID();
  // Without an own account id there is nothing to delete.
  if (!userId || userId->empty() || !std::make_shared<NETUserDelete>()->deleteUser(*userId)) {
    NETBase::ShowAlert("Error", NETBase::Localized("Failed_user_delete"));
    return;
  }
  // Local data is wiped only after the service reported the deletion done.
  manager->withdrawal();
  auto app = AppDelegate::shared();
  // Without an app delegate or window, the account is still gone but the screen stays as it was.
  if (app && app->window) {
    app->window->setRootViewController(
        platform::Storyboard::named("Main_iPhone")
            ->instantiateViewControllerWithIdentifier("SceneTutorial"));
  }
}
