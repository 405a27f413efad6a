/*
 * The account-linking screen. It uses the shared layout from sns_screen::Build with link keys and
 * names, and adds a close button on the left. A tap on either service runs that service's
 * registration while the indicator shows, closes the screen, and logs out the mobile backend user,
 * whatever the outcome.
 */
#include "Interface/Scene/SceneRegistration.h"

#include "Interface/Scene/SceneSNSLogIn.h"
#include "Platform/graphics/font.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/ui/navigation_item.h"
#include "Services/NETBase.h"
#include "Services/NETRegister.h"
#include "Services/UIGrayActivityIndicator.h"

void SceneRegistration::viewDidLoad() {
  Scene::viewDidLoad();
  navigationItem()->setTitle(NETBase::Localized("LinkTitle"));
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The tap callback holds the screen weakly, so the buttons do not keep it alive; a tap after it
  // is gone does nothing.
  auto built = sns_screen::Build(
      *this, "LinkNote", "LinkWithTwitter", "LinkWithFacebook",
      {"linkBase", "buttonTwitter", "facebookButton", "onTwitter:", "onFacebook:"},
      [weak](bool twitter) {
        auto self = std::dynamic_pointer_cast<SceneRegistration>(weak.lock());
        if (!self) return;
        if (twitter) {
          self->onTwitter();
        } else {
          self->onFacebook();
        }
      });
  buttonTwitter = built.twitter;
  // Shown over another screen: a way back without linking.
  auto close = platform::BarButtonItem::withTitle(platform::IconGlyph("fa-times"),
                                                  platform::BarButtonItem::Style::Plain);
  platform::TextAttributes glyph;
  glyph.font = platform::Font::iconFont(20);
  close->setTitleTextAttributes(glyph);
  // The close action reaches the screen the same weak way and closes it without linking.
  close->setTarget(this, "viewControlDestroy", [weak](platform::BarButtonItem&) {
    if (auto self = std::dynamic_pointer_cast<Scene>(weak.lock())) self->viewControlDestroy();
  });
  close->setAccessibilityIdentifier("closeLink");
  navigationItem()->setLeftBarButtonItem(close);
  indicator = UIGrayActivityIndicator::initWithParent(view());
}

void SceneRegistration::onTwitter() { link(true); }
void SceneRegistration::onFacebook() { link(false); }

void SceneRegistration::link(bool twitter) {
  // keep holds the screen through viewControlDestroy and logOut, since closing may release the
  // last other reference.
  auto keep = shared_from_this();
  // The registration call blocks; the indicator runs only for its length.
  indicator->startAnimating();
  // The link tells the user its outcome itself; the screen closes either way.
  (void)(twitter ? NETRegister::registerTwitter() : NETRegister::registerFacebook());
  indicator->stopAnimating();
  viewControlDestroy();
  // The logout comes after the close, on both a success and a failure of the link.
  platform::MobileBackend::Instance()->logOut();
}
