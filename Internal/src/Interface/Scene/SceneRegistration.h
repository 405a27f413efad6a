#pragma once
// Linking a Twitter or Facebook login to the current account, so that it can be reached again that
// way. One attempt, then the screen closes and the backend user is logged out.
#include <memory>

#include "Interface/Scene/Scene.h"

class SceneRegistration : public Scene {
 public:
  std::shared_ptr<UIGrayActivityIndicator> indicator;
  std::weak_ptr<platform::View> buttonTwitter;

  void viewDidLoad() override;
  void onTwitter();
  void onFacebook();

 private:
  void link(bool twitter);
};
