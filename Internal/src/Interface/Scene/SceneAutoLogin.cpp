/*
 * Builds the re-login splash (logo, message, spinning indicator), starts one login with the screen
 * as its delegate, and leads on through close() on every outcome. viewDidLoad sets loaded_ only
 * after the login has started, and close() checks it, so a delegate call made while doLogin is
 * still running is retried on a later main-loop turn. close() then either dismisses the presented
 * screen or swaps the window's root for a new home screen.
 */
#include "Interface/Scene/SceneAutoLogin.h"

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/AccountOffer.h"
#include "Platform/base/run_loop.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/color.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

using platform::Rect;

void SceneAutoLogin::viewDidLoad() {
  Scene::viewDidLoad();
  auto root = view();

  auto logo = std::make_shared<platform::ImageView>(platform::Image::named("logo.png"));
  logo->setContentMode(platform::ContentMode::Center);
  logo->setFrame(Rect(0, 170, 320, 44));
  logo->setAccessibilityIdentifier("logo");
  root->setBackgroundColor(platform::Color(237 / 255.0, 233 / 255.0, 226 / 255.0, 1));
  root->setOpaque(true);
  root->addSubview(logo);

  _label = std::make_shared<platform::Label>(Rect(80, 262, 200, 32));
  _label->setText(platform::LocalizedString("ReloginMessage"));
  _label->setAccessibilityIdentifier("message");
  root->addSubview(_label);

  // An indicator that already exists is reused and only added to the view again; a new one starts
  // animating at once.
  if (!_indicator) {
    _indicator = std::make_shared<platform::ActivityIndicatorView>(
        Rect(48, 262, 32, 32), platform::ActivityIndicatorView::Style::Gray);
    _indicator->setAccessibilityIdentifier("indicator");
    _indicator->startAnimating();
  }
  root->addSubview(_indicator);

  // One login per screen. The request holds the screen as its delegate until it answers; the
  // screen keeps no reference to the request.
  auto login = std::make_shared<NETLogin>();
  login->delegate = platform::SharedFrom(this);
  login->doLogin();
  // Set only after doLogin returns: a delegate call made inside doLogin finds it false, so close()
  // waits for the next main-loop turn.
  loaded_ = true;
}

void SceneAutoLogin::viewDidAppear(bool animated) {
  setScreenName(kScreenName);
  Scene::viewDidAppear(animated);
}

void SceneAutoLogin::doneLogin(std::shared_ptr<AccountResult> result) {
  // A null result closes the screen without storing a token.
  if (result) UserDataManager::Instance()->refreshSessionToken(*result);
  close();
}

void SceneAutoLogin::failedLogin() { close(); }

void SceneAutoLogin::refusedLogin() {
  close();
  AccountOffer::Instance()->offerAfterRefusal();
}

void SceneAutoLogin::close() {
  if (!loaded_) {
    // The request failed before it started: lead on once the screen is in place.
    platform::PostMain(platform::BindWeak(this, [](SceneAutoLogin* self) { self->close(); }));
    return;
  }
  // Presented over another screen: dismissing leaves that screen as it was.
  if (presentingViewController()) {
    viewControlDestroy(nullptr);
    return;
  }
  // The root of the application's window: its view is that window's content.
  auto window = view()->window();
  // A view that is not in a window has no root to replace, so nothing happens.
  if (!window) return;
  window->setRootViewController(platform::Storyboard::named(MainStoryboard::kName)
                                    ->instantiateViewControllerWithIdentifier("SceneHome"));
}
