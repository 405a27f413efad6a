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
  // Keeps a name that `holder`'s constraints place from `left` with a constant width of `width`
  // clear of the text that begins at `end`: the width becomes what lies between them less the
  // standard space, never more than `width`, and a longer name is cut short with an ellipsis
  // instead of running into that text. Called before the holder's constraints are solved.
  void fitWidthBefore(platform::View& holder, double left, double end, double width);

 private:
  std::string stringUserID_;
};
