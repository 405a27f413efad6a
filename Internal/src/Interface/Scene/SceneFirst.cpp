/*
 * Builds the tutorial's last page in code: a red backdrop, the page picture, two outlined buttons
 * that start storyboard segues, and a small "later" button that asks the parent SceneTutorial to
 * end. viewDidLoad builds the layout before the base class's viewDidLoad runs, then swaps in the
 * Japanese picture. imageView and imageBack are weak fields, so the root view's subviews own the
 * views. viewDidAppear makes sure the location singleton exists.
 */
#include "Interface/Scene/SceneFirst.h"

#include "Interface/Scene/SceneTutorial.h"
#include "Location/MyLocation.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Services/Languages.h"
#include "Services/NETBase.h"

void SceneFirst::viewDidLoad() {
  buildLayout();
  SubTutorialViewControl::viewDidLoad();
  // The Japanese picture replaces the default one set in buildLayout.
  auto picture = imageView.lock();
  if (picture && Languages::IsJapanese())
    picture->setImage(platform::Image::named("tutorial_jp05.png"));
}

void SceneFirst::buildLayout() {
  auto root = view();
  // Every frame comes from the bounds at load time, and the autoresizing masks carry the views
  // through later size changes.
  const platform::Rect b = root->bounds();
  auto back = std::make_shared<platform::ImageView>(b);
  back->setBackgroundColor(SubTutorialViewControl::TutorialRed());
  back->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                            platform::AutoresizingFlexibleHeight);
  back->setAccessibilityIdentifier("imageBack");
  root->addSubview(back);
  imageBack = back;

  auto picture = std::make_shared<platform::ImageView>(b);
  picture->setImage(platform::Image::named("tutorial_05.png"));
  picture->setContentMode(platform::ContentMode::Top);
  picture->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                               platform::AutoresizingFlexibleHeight);
  picture->setAccessibilityIdentifier("imageView");
  root->addSubview(picture);
  imageView = picture;

  // Buttons are 280 wide and centred, so on a 320-wide view x is (320 - 280) / 2 = 20. Their tops
  // sit 178, 124 and 70 points above the bottom edge.
  const double w = 280, x = (b.width() - w) / 2;
  root->addSubview(makeButton({x, b.height() - 178, w, 44}, "FirstCreateAccount",
                              "firstCreateAccount", true, kSegueCreateAccount));
  root->addSubview(
      makeButton({x, b.height() - 124, w, 44}, "FirstLogIn", "firstLogIn", false, kSegueLogIn));
  // Looking around first ends the tutorial without an account.
  auto later = std::make_shared<platform::Button>(platform::Rect(x, b.height() - 70, w, 28));
  later->setTitle(NETBase::Localized("FirstLater"));
  later->setTitleColor(platform::Color::white(1, 0.85));
  if (auto label = later->titleLabel()) label->setFont(platform::Font::systemFont(13));
  later->setAccessibilityIdentifier("firstLater");
  later->setAutoresizingMask(platform::AutoresizingFlexibleTopMargin |
                             platform::AutoresizingFlexibleLeftMargin |
                             platform::AutoresizingFlexibleRightMargin);
  // The lambda holds the page weakly. If the page is gone or its parent is not a SceneTutorial,
  // the tap does nothing.
  later->addTarget(
      this, "reqEnd",
      [weak = weak_from_this()](platform::Control&) {
        auto self = weak.lock();
        auto tutorial =
            self ? std::dynamic_pointer_cast<SceneTutorial>(self->parentViewController()) : nullptr;
        if (tutorial) tutorial->reqEnd();
      },
      platform::ControlEventTouchUpInside);
  root->addSubview(later);
}

std::shared_ptr<platform::Button> SceneFirst::makeButton(const platform::Rect& frame,
                                                         const char* key, const char* id,
                                                         bool filled, const char* segue) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitle(NETBase::Localized(key));
  const platform::Color red = SubTutorialViewControl::TutorialRed();
  // A filled button has a white background and a red title. Otherwise the background is clear and
  // the title white. Both get a white 1.5-point border with rounded corners.
  button->setTitleColor(filled ? red : platform::Color::white());
  button->setBackgroundColor(filled ? std::optional<platform::Color>(platform::Color::white())
                                    : std::nullopt);
  button->layer().cornerRadius = 6;
  button->layer().borderWidth = 1.5;
  button->layer().borderColor = platform::Color::white();
  if (auto label = button->titleLabel()) label->setFont(platform::Font::boldSystemFont(15));
  button->setAccessibilityIdentifier(id);
  // The page view sets the page's height: the buttons keep to its bottom.
  button->setAutoresizingMask(platform::AutoresizingFlexibleTopMargin |
                              platform::AutoresizingFlexibleLeftMargin |
                              platform::AutoresizingFlexibleRightMargin);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The segue name is copied into a std::string so the lambda owns it; it also serves as the
  // target's action name.
  std::string name = segue;
  button->addTarget(
      this, name,
      [weak, name](platform::Control&) {
        if (auto self = weak.lock()) self->performSegueWithIdentifier(name);
      },
      platform::ControlEventTouchUpInside);
  return button;
}

void SceneFirst::viewDidAppear(bool animated) {
  SubTutorialViewControl::viewDidAppear(animated);
  // Called only so that the location singleton exists; the returned instance is not used.
  MyLocation::Instance();
}
