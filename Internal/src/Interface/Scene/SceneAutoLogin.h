#pragma once
// The automatic-login screen. It renews the stored login and then makes "SceneHome" the root;
// until its screen is built it stands as a placeholder that names itself.
#include "Platform/ui/storyboard.h"

class SceneAutoLogin : public platform::PlaceholderViewController {
 public:
  SceneAutoLogin() : platform::PlaceholderViewController("SceneAutoLogin") {}
};
