#include "Services/ReloginAlertView.h"

#include "Platform/ui/application.h"
#include "Services/LoginSceneHost.h"
#include "Services/NETBase.h"
#include "Services/UserDataManager.h"

void ReloginAlertView::doAlert() {
  // Without an account no login has expired: the person is asked to make one instead.
  if (!UserDataManager::Instance()->hasSession()) {
    if (auto host =
            std::dynamic_pointer_cast<LoginSceneHost>(platform::Application::shared()->delegate()))
      host->offerAccount();
    return;
  }
  if (isRendered) return;
  isRendered = true;
  auto alert = std::make_shared<platform::AlertView>(
      NETBase::Localized("LoginErrorTitle"), NETBase::Localized("Relogin"), weak_from_this(), "NO",
      std::vector<std::string>{"YES"});
  alert->show();
}

void ReloginAlertView::clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) {
  isRendered = false;
  if (buttonIndex != 1) return;
  // Saved only with the next login.
  UserDataManager::Instance()->mineData()->latestLogin = 0.0;
  if (auto host =
          std::dynamic_pointer_cast<LoginSceneHost>(platform::Application::shared()->delegate()))
    host->forceLoginScene();
}
