#pragma once
// The tutorial's last page: its picture and the two ways on, creating an account or logging in
// to an existing one through Twitter or Facebook. Makes sure the device location is being found.
#include <memory>

#include "Interface/Scene/SubTutorialViewControl.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

class SceneFirst : public SubTutorialViewControl {
 public:
  // Storyboard transitions this page starts.
  static constexpr const char* kSegueCreateAccount = "SceneFirstToAccount";
  static constexpr const char* kSegueLogIn = "SceneFirstToLogIn";

  std::weak_ptr<platform::ImageView> imageView;
  std::weak_ptr<platform::ImageView> imageBack;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

 private:
  void buildLayout();
  std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, const char* key,
                                               const char* id, bool filled, const char* segue);
};
