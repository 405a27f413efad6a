/*
 * Gives every tutorial page its red background and a full-size picture view. That view is added
 * last in viewDidLoad, so a subclass that calls this at the end of its own viewDidLoad gets the
 * picture above its views.
 */
#include "Interface/Scene/SubTutorialViewControl.h"

#include "Platform/graphics/image.h"
#include "Platform/ui/image_view.h"

platform::Color SubTutorialViewControl::TutorialRed() {
  return platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1);
}

void SubTutorialViewControl::viewDidLoad() {
  auto root = view();
  viewImage = std::make_shared<platform::ImageView>(root->bounds());
  // Without an imageName, the picture view is still added, but it stays empty.
  if (imageName) viewImage->setImage(platform::Image::named(*imageName));
  viewImage->setContentMode(platform::ContentMode::Top);
  viewImage->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                 platform::AutoresizingFlexibleHeight);
  viewImage->setUserInteractionEnabled(false);
  viewImage->setAccessibilityIdentifier("tutorialPicture");
  root->setBackgroundColor(TutorialRed());
  root->addSubview(viewImage);
}
