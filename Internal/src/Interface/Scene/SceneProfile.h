#pragma once
// The other user's page. Until its screen is built it stands as a placeholder that names itself
// and keeps the id of the user it shows.
#include <string>

#include "Platform/ui/storyboard.h"

class SceneProfile : public platform::PlaceholderViewController {
 public:
  SceneProfile() : platform::PlaceholderViewController("SceneProfile") {}
  void setUserID(std::string id) { userID_ = std::move(id); }
  const std::string& userID() const { return userID_; }

 private:
  std::string userID_;
};
