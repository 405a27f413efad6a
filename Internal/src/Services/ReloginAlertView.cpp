#include "Services/ReloginAlertView.h"

#include "Platform/ui/application.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/UserDataManager.h"

namespace {
std::shared_ptr<ReloginAlertView>& Slot() {
  static std::shared_ptr<ReloginAlertView> instance;
  return instance;
}
}  // namespace

std::shared_ptr<ReloginAlertView> ReloginAlertView::Instance() {
  auto& instance = Slot();
  if (!instance) instance = std::make_shared<ReloginAlertView>();
  return instance;
}

void ReloginAlertView::resetInstance() { Slot().reset(); }

void ReloginAlertView::doAlert() {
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
  if (auto app = AppDelegate::shared()) app->forceLoginScene();
}
