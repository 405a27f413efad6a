/*
 * Builds the tutorial's sound page on top of the base picture page. viewDidLoad adds the page
 * picture, loads the voice for the device's language into an audio manager as item 0, and places
 * the face button with a tip pointing at it. viewDidAppear restarts the button's endless pulse,
 * and viewDidDisappear stops both the pulse and the voice. stopPulse drops the animations and
 * resets the transform, so each appearance starts from the normal size.
 */
#include "Interface/Scene/SubTutorialSoundPlay.h"

#include "Platform/foundation/bundle.h"
#include "Platform/foundation/url.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Services/Languages.h"
#include "Services/NETBase.h"
#include "Voice/AudioManager.h"

namespace {
// Seconds for one grow or one shrink; with autoreverse, a full grow-and-shrink cycle takes half a
// second.
constexpr double kPulseStep = 0.25;
constexpr double kPulseScale = 1.4;
}  // namespace

std::string SubTutorialSoundPlay::VoiceName() {
  return Languages::IsJapanese() ? "TutorialVoice-jpn" : "TutorialVoice-eng";
}

std::string SubTutorialSoundPlay::PictureName() {
  return Languages::IsJapanese() ? "tutorial_jp04.png" : "tutorial_04.png";
}

SubTutorialSoundPlay::~SubTutorialSoundPlay() { stopPulse(); }

void SubTutorialSoundPlay::viewDidLoad() {
  auto root = view();
  const platform::Rect bounds = root->bounds();

  image = std::make_shared<platform::ImageView>(bounds);
  image->setImage(platform::Image::named(PictureName()));
  image->setContentMode(platform::ContentMode::Top);
  image->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                             platform::AutoresizingFlexibleHeight);
  image->setAccessibilityIdentifier("tutorialSoundPicture");
  root->addSubview(image);

  manager = std::make_shared<AudioManager>();
  auto path = platform::Bundle::main()->pathForResource(VoiceName(), "mp3");
  // When the voice file is not in the bundle, item 0 is given no URL instead of an invalid one.
  manager->setItemURLAt_url(
      0, path ? std::optional<platform::URL>(platform::URL::fileURLWithPath(*path)) : std::nullopt);

  button = std::make_shared<platform::Button>(platform::Rect(bounds.width() / 2 - 20, 120, 40, 40));
  button->setImage(platform::Image::named("TutorialFace.png"));
  button->setBackgroundColor(platform::Color::white());
  button->layer().cornerRadius = 20;
  button->setClipsToBounds(true);
  button->setAccessibilityIdentifier("tutorialFace");
  // The action holds the page weakly, so the button, which the page owns, does not keep the page
  // alive; a tap after the page is freed does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(
      this, "onPush",
      [weak](platform::Control&) {
        if (auto self = std::static_pointer_cast<SubTutorialSoundPlay>(weak.lock())) self->onPush();
      },
      platform::ControlEventTouchUpInside);
  root->addSubview(button);

  tip = std::make_shared<platform::PopTipView>(NETBase::Localized("PleaseTap"));
  // The tip cannot be closed by tapping it, so it keeps pointing at the button while the page is
  // shown.
  tip->setDisableTapToDismiss(true);
  tip->presentPointingAtView(button, root, true);

  // The base runs last, so its picture view is added above this page's views; that picture takes
  // no touches, so the face button under it still works.
  SubTutorialViewControl::viewDidLoad();
}

void SubTutorialSoundPlay::viewDidAppear(bool animated) {
  SubTutorialViewControl::viewDidAppear(animated);
  // Clears any pulse left from an earlier appearance, so animations do not pile up and the grow
  // starts from the normal size.
  stopPulse();
  // Grows to 1.4 times in a quarter second and back, again and again while the page is shown;
  // the button stays usable meanwhile.
  if (!button) return;
  auto b = button;
  platform::View::animate(
      kPulseStep, 0,
      platform::AnimationOptionAutoreverse | platform::AnimationOptionRepeat |
          platform::AnimationOptionAllowUserInteraction,
      [b] { b->setTransform(platform::AffineTransform::scale(kPulseScale, kPulseScale)); });
}

void SubTutorialSoundPlay::viewDidDisappear(bool animated) {
  SubTutorialViewControl::viewDidDisappear(animated);
  stopPulse();
  // Without this stop, the voice would keep playing after the page is left.
  if (manager) manager->stop();
}

void SubTutorialSoundPlay::onPush() {
  if (manager) manager->playAtIndex(0);
}

// False when the button was never made.
bool SubTutorialSoundPlay::isPulsing() const { return button && button->isAnimating(); }

void SubTutorialSoundPlay::stopPulse() {
  if (!button) return;
  button->removeAllAnimations();
  // The animation block set the button's transform to 1.4 times, so removing the animations alone
  // would leave it enlarged; this puts it back to identity.
  button->setTransform(platform::AffineTransform());
}
