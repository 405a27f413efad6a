#pragma once
// The signed-in user's own page. Until its screen is built it stands as a placeholder that names
// itself.
#include "Platform/ui/storyboard.h"

class SceneMyPage : public platform::PlaceholderViewController {
 public:
  SceneMyPage() : platform::PlaceholderViewController("SceneMyPage") {}
};
