/*
 * Keeps one question that asks a person without a session to create an account or log in, then
 * opens the chosen screen over whatever is on top. isRendered keeps the alert to one at a time,
 * and the alert's answer clears it. The opened screen is remembered weakly, so ReturnFrom can
 * dismiss it later when that screen, or its navigation controller, reports it is done.
 */
#include "Interface/Scene/AccountOffer.h"

#include <utility>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/SceneSNSLogIn.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/NETBase.h"
#include "Services/UserDataManager.h"

bool AccountOffer::Require() {
  if (UserDataManager::Instance()->hasSession()) return true;
  Instance()->doAlert();
  return false;
}

void AccountOffer::doAlert() { doAlert("AccountNeededTitle", "AccountNeeded"); }

void AccountOffer::offerAfterRefusal() {
  // Checked before setting the flag, so a plain question already on screen is not turned into the
  // after-refusal one.
  if (isRendered) return;
  afterRefusal_ = true;
  doAlert("LoginRefusedTitle", "LoginRefused");
}

void AccountOffer::doAlert(const std::string& titleKey, const std::string& messageKey) {
  if (isRendered) return;
  isRendered = true;
  auto alert = std::make_shared<platform::AlertView>(
      NETBase::Localized(titleKey), NETBase::Localized(messageKey), weak_from_this(),
      NETBase::Localized("Cancel"),
      std::vector<std::string>{NETBase::Localized("FirstCreateAccount"),
                               NETBase::Localized("LoginTitle")});
  alert->show();
}

void AccountOffer::clickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
  isRendered = false;
  // The flag is read and cleared whatever the button, so Cancel drops it without touching the
  // stored account.
  const bool afterRefusal = std::exchange(afterRefusal_, false);
  auto board = platform::Storyboard::named(MainStoryboard::kName);
  if (buttonIndex == kCreate) {
    if (afterRefusal) UserDataManager::Instance()->forgetRefusedAccount();
    open(board->instantiateViewControllerWithIdentifier("SceneFirstAccount"));
  } else if (buttonIndex == kLogIn) {
    auto login = board->instantiateViewControllerWithIdentifier("SceneSNSLogIn");
    if (!login) return;
    auto nav = platform::NavigationController::withRoot(login);
    auto close = platform::BarButtonItem::withTitle(NETBase::Localized("Cancel"));
    std::weak_ptr<platform::ViewController> weak = nav;
    // The Cancel item holds the navigation controller only weakly and dismisses it when tapped.
    close->setTarget(this, "closeLogIn", [weak](platform::BarButtonItem&) {
      if (auto n = weak.lock()) n->dismissViewController(true);
    });
    close->setAccessibilityIdentifier("closeLogIn");
    login->navigationItem()->setLeftBarButtonItem(close);
    open(nav);
  }
}

void AccountOffer::open(std::shared_ptr<platform::ViewController> screen) {
  auto window = platform::Application::shared()->keyWindow();
  auto top = window ? window->rootViewController() : nullptr;
  if (!screen || !top) return;
  while (auto next = top->presentedViewController()) top = next;
  opened_ = screen;
  top->presentViewController(screen, true, nullptr);
}

bool AccountOffer::ReturnFrom(platform::ViewController& screen) {
  auto self = Instance();
  auto opened = self->opened_.lock();
  if (!opened) return false;
  auto nav = screen.navigationController();
  // The log-in screen was opened inside a navigation controller, so a match on either the screen
  // or its navigation controller counts.
  if (opened.get() != &screen && opened != nav) return false;
  self->opened_.reset();
  opened->dismissViewController(true);
  return true;
}
