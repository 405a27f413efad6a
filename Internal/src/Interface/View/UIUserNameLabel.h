#pragma once
// A user's name that opens the user's profile when tapped.
#include <string>

#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/label.h"

class UIUserNameLabel : public platform::Label, public platform::GestureRecognizerDelegate {
 public:
  using platform::Label::Label;

  // Shows the name and remembers the id; the tap recognizer is added only once.
  void setName(const std::string& name, const std::string& userID);
  // Pushes the user's profile onto the window's root navigation stack.
  void tapGesture();
  const std::string& stringUserID() const { return stringUserID_; }

 private:
  std::string stringUserID_;
};
