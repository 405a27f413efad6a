/*
 * Builds the share chooser: three share toggles, a prompt and a skip button on a white view, plus
 * a check-mark item in the navigation bar. Both the check mark and skip end in onDone, which
 * closes the chooser and then passes it to the delegate. The delegate therefore reads the toggles'
 * selected states after the chooser has closed, and skip clears those states first. The delegate
 * is held weakly behind a mutex, and a delegate that no longer exists gets no call.
 */
#include "Interface/Scene/SceneSelectShare.h"

#include "Interface/View/UIShareButton.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"

void SceneSelectShare::viewDidLoad() {
  Scene::viewDidLoad();
  // One entry per toggle: the member to fill, its title, its top edge, the share type passed to
  // layoutWithShareType and its accessibility identifier.
  struct Toggle {
    std::shared_ptr<UIShareButton>* button;
    const char* title;
    double y;
    int type;
    const char* id;
  };
  // Tops of 64, 152 and 240 with a height of 74 leave a 14-point gap between toggles. The skip
  // button starts at 340, below the last toggle's bottom at 314.
  const Toggle toggles[] = {{&buttonTwitter, "Twitter", 64, 0, "share.twitter"},
                            {&buttonFacebook, "Facebook", 152, 1, "share.facebook"},
                            {&buttonLine, "LINE", 240, 2, "share.line"}};
  for (const auto& t : toggles) {
    *t.button = std::make_shared<UIShareButton>(platform::Rect(23, t.y, 274, 74));
    (*t.button)->setTitle(std::string(t.title), platform::ControlStateNormal);
    (*t.button)->layoutWithShareType(t.type);
    (*t.button)->setAccessibilityIdentifier(t.id);
  }

  labelMessage = std::make_shared<platform::Label>(platform::Rect(23, 20, 278, 20));
  labelMessage->setTextAlignment(platform::TextAlignment::Center);
  labelMessage->setText(platform::LocalizedString("ChooseShare"));
  // The frame is fixed; a longer prompt shrinks to fit rather than being cut.
  labelMessage->setAdjustsFontSizeToFitWidth(true);
  labelMessage->setMinimumScaleFactor(0.6);

  buttonCancel = std::make_shared<platform::Button>(platform::Rect(23, 340, 274, 20));
  buttonCancel->setTitle(platform::LocalizedString("ShareSkip"), platform::ControlStateNormal);
  buttonCancel->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
  buttonCancel->setAccessibilityIdentifier("share.skip");
  // The closure reaches the chooser through ActionFor, so the button never calls a member
  // directly.
  buttonCancel->addTarget(this, "onCancel",
                          platform::ActionFor<platform::Control>(
                              this, [](SceneSelectShare& s, platform::Control&) { s.onCancel(); }),
                          platform::ControlEventTouchUpInside);

  auto root = view();
  root->addSubview(buttonTwitter);
  root->addSubview(buttonFacebook);
  root->addSubview(buttonLine);
  root->addSubview(labelMessage);
  root->addSubview(buttonCancel);
  root->setBackgroundColor(platform::Color::white());

  navigationItem()->setTitle(platform::LocalizedString("Share"));
  auto done = platform::BarButtonItem::withTitle(platform::IconGlyph("fa-check"),
                                                 platform::BarButtonItem::Style::Plain);
  platform::TextAttributes font;
  font.font = platform::Font::iconFont(20);
  done->setTitleTextAttributes(font);
  done->setTarget(this, "onDone",
                  platform::ActionFor<platform::BarButtonItem>(
                      this, [](SceneSelectShare& s, platform::BarButtonItem&) { s.onDone(); }));
  done->setAccessibilityIdentifier("share.done");
  navigationItem()->setRightBarButtonItem(done);
}

void SceneSelectShare::viewDidAppear(bool animated) {
  setScreenName("SceneShare");
  Scene::viewDidAppear(animated);
}

void SceneSelectShare::onDone() {
  // Holds this chooser so it stays alive until onDone returns, even if closing it releases every
  // other owner, because the delegate still receives *this afterwards.
  auto keep = shared_from_this();
  viewControlDestroy(nullptr);
  if (auto d = delegate()) d->doneSelectShare(*this);
}

void SceneSelectShare::onCancel() {
  // Null toggles are skipped; the delegate then finds none of the three selected.
  for (auto* b : {&buttonTwitter, &buttonFacebook, &buttonLine})
    if (*b) (*b)->setSelected(false);
  onDone();
}

std::shared_ptr<SceneSelectShareDelegate> SceneSelectShare::delegate() const {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  // The weak reference is locked under the mutex; the result is null once the delegate has been
  // destroyed.
  return delegate_.lock();
}

void SceneSelectShare::setDelegate(std::weak_ptr<SceneSelectShareDelegate> d) {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  delegate_ = std::move(d);
}
