#pragma once
// Logging in to an account that already exists through the device's Twitter or Facebook login,
// then making the home screen the root. A failed login leaves the screen as it was.
#include <memory>

#include "Interface/Scene/Scene.h"

class SceneSNSLogIn : public Scene {
 public:
  std::shared_ptr<UIGrayActivityIndicator> gi;
  std::weak_ptr<platform::View> baseView;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void onTwitterLogin();
  void onFBLogin();
  void nextScene();

 private:
  void login(bool twitter);
};

// The shared look of the log-in and link screens: the logo, a note and two buttons.
namespace sns_screen {
struct Buttons {
  std::shared_ptr<platform::View> base;
  std::shared_ptr<platform::View> twitter;
  std::shared_ptr<platform::View> facebook;
};
// `ids`: the accessibility identifiers of the base view and the two buttons; `actions`: the
// buttons' action names.
struct Names {
  const char* base;
  const char* twitter;
  const char* facebook;
  const char* twitterAction;
  const char* facebookAction;
};
Buttons Build(platform::ViewController& screen, const char* noteKey, const char* twitterKey,
              const char* facebookKey, const Names& names,
              std::function<void(bool twitter)> action);
}  // namespace sns_screen
