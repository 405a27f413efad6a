/*
 * sns_screen::Build lays out the service-choice screen shared by login and linking. It draws a
 * background, a base view the size of the root, a logo, a note and two buttons. A Twitter tap
 * calls action(true) and a Facebook tap calls action(false). SceneSNSLogIn fills it with login
 * keys. A tap pulls the account from the chosen service while the indicator runs. A success
 * records an analytics event, then either returns through AccountOffer or makes the home screen
 * the root.
 */
#include "Interface/Scene/SceneSNSLogIn.h"

#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/FirstRun.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"
#include "Services/NETBase.h"
#include "Services/NETPullAccount.h"
#include "Services/UIGrayActivityIndicator.h"

namespace sns_screen {

Buttons Build(platform::ViewController& screen, const char* noteKey, const char* twitterKey,
              const char* facebookKey, const Names& names, std::function<void(bool)> action) {
  Buttons out;
  auto root = screen.view();
  root->setBackgroundColor(platform::Color::rgb255(237, 233, 226));
  // Positions are fixed and widths come from the root's width at build time: for a width of 320,
  // the note is 272 wide at x 24 and the buttons are 256 wide at x 32. Only the base view resizes
  // with the root.
  const double w = root->bounds().width();
  out.base = std::make_shared<platform::View>(root->bounds());
  out.base->setBackgroundColor(platform::Color::clear());
  out.base->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                platform::AutoresizingFlexibleHeight);
  out.base->setAccessibilityIdentifier(names.base);
  root->addSubview(out.base);

  auto logo = std::make_shared<platform::ImageView>(platform::Rect(0, 110, w, 44));
  logo->setImage(platform::Image::named("logo.png"));
  logo->setContentMode(platform::ContentMode::Center);
  out.base->addSubview(logo);

  auto note = std::make_shared<platform::Label>(platform::Rect(24, 170, w - 48, 60));
  note->setText(NETBase::Localized(noteKey));
  note->setNumberOfLines(0);
  note->setTextAlignment(platform::TextAlignment::Center);
  note->setFont(platform::Font::systemFont(14));
  note->setTextColor(platform::Color::white(0.3));
  out.base->addSubview(note);

  // Builds one button. The tap closure copies action and the service flag, so it does not depend
  // on this function's frame after Build returns.
  const auto make = [&](double y, const char* key, const char* glyph, platform::Color color,
                        const char* id, const char* actionName, bool twitter) {
    auto b = std::make_shared<platform::Button>(platform::Rect(32, y, w - 64, 48));
    b->setTitle(platform::IconGlyph(glyph) + "  " + NETBase::Localized(key));
    b->setTitleColor(platform::Color::white());
    b->setBackgroundColor(color);
    b->layer().cornerRadius = 6;
    if (auto label = b->titleLabel()) label->setFont(platform::Font::boldSystemFont(16));
    b->setAccessibilityIdentifier(id);
    b->addTarget(
        &screen, actionName, [action, twitter](platform::Control&) { action(twitter); },
        platform::ControlEventTouchUpInside);
    out.base->addSubview(b);
    return b;
  };
  // The two buttons start 64 points apart and are 48 high each, which leaves 16 points between
  // them.
  out.twitter = make(250, twitterKey, "fa-twitter", platform::Color::rgb255(85, 172, 238),
                     names.twitter, names.twitterAction, true);
  out.facebook = make(314, facebookKey, "fa-facebook", platform::Color::rgb255(59, 89, 152),
                      names.facebook, names.facebookAction, false);
  return out;
}

}  // namespace sns_screen

void SceneSNSLogIn::viewDidLoad() {
  Scene::viewDidLoad();
  navigationItem()->setTitle(NETBase::Localized("LoginTitle"));
  // The tap callback holds the screen weakly, so the buttons do not keep it alive.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto built = sns_screen::Build(
      *this, "LoginNote", "LoginWithTwitter", "LoginWithFacebook",
      {"baseView", "twitterButton", "facebookButton", "onTwitterLogin:", "onFBLogin:"},
      [weak](bool twitter) {
        auto self = std::dynamic_pointer_cast<SceneSNSLogIn>(weak.lock());
        if (!self) return;
        if (twitter) {
          self->onTwitterLogin();
        } else {
          self->onFBLogin();
        }
      });
  // Only the base view is kept here; the button handles in built are not stored.
  baseView = built.base;
  gi = UIGrayActivityIndicator::initWithParent(view());
}

void SceneSNSLogIn::viewDidAppear(bool animated) {
  setScreenName("SceneLogin");
  Scene::viewDidAppear(animated);
}

void SceneSNSLogIn::onTwitterLogin() { login(true); }
void SceneSNSLogIn::onFBLogin() { login(false); }

void SceneSNSLogIn::login(bool twitter) {
  // keep holds the screen through the blocking pull and the scene change that may follow.
  auto keep = shared_from_this();
  gi->startAnimating();
  // Blocks until the service answers; the indicator stops on both outcomes.
  const bool ok = twitter ? NETPullAccount::pullAccountFromTwitter()
                          : NETPullAccount::pullAccountFromFaceBook();
  gi->stopAnimating();
  // A failed pull leaves the user on this screen, with nothing shown by this method.
  if (ok) nextScene();
}

void SceneSNSLogIn::nextScene() {
  if (auto tracker = platform::Analytics::Instance()->defaultTracker())
    tracker->sendEvent("Account", "registAccount", std::string("doneRegist"), 1);
  // When AccountOffer::ReturnFrom does not take the user back, FirstRun makes the home screen the
  // root.
  if (!AccountOffer::ReturnFrom(*this)) FirstRun::MakeHomeRoot(*this, false);
}
