#pragma once
// The follow toggle of a user (selected: the signed-in user follows them).
#include <memory>

#include "Platform/ui/button.h"

class UserData;

class UIFollowButton : public platform::Button {
 public:
  using platform::Button::Button;
  void initWithUserData(std::shared_ptr<UserData> user) { userData = std::move(user); }
  std::shared_ptr<UserData> userData;
};
