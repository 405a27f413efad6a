#pragma once
// The follow toggle of a user: selected while the signed-in user follows them. A press sends the
// follow or unfollow request; while it runs the button is busy (a grey overlay) and takes no
// further press. The answer is written back to the user it was sent for, so any row or header
// filled again from that user shows it; a failed request leaves everything as it was. A change
// that succeeded for the user shown sends the button's value-changed actions, and the screens
// of the navigation stack that show users' follow states (`FollowStateObserver`) hear of it, so
// that a row or header made from another record of the same user shows it too.
#include <memory>
#include <string>

#include "Platform/ui/button.h"
#include "Services/NETFollow.h"

class UserData;
class UIGrayActivityIndicator;

// A screen that shows users' follow states.
class FollowStateObserver {
 public:
  virtual ~FollowStateObserver() = default;
  // The signed-in user now follows (or no longer follows) the user `userID`.
  virtual void followStateChanged(const std::string& userID, bool following) = 0;
};

class UIFollowButton : public platform::Button, public NETFollowDelegate {
 public:
  UIFollowButton();
  explicit UIFollowButton(const platform::Rect& frame);

  // Shows `user` (sent each time the row or header holding the button is filled); adds the
  // button's own press action once.
  void initWithUserData(std::shared_ptr<UserData> user);
  void onPush();

  // ---- NETFollowDelegate
  void doneFollow() override;
  void failedFollow() override;

  void setShowActivityIndicator(bool show);
  bool showActivityIndicator() const { return showActivityIndicator_; }

  // The background follows the selected state: grey while following, red otherwise.
  void setSelected(bool selected) override;

  std::shared_ptr<UserData> userData() const { return userData_; }
  bool followBefore() const { return followBefore_; }
  std::shared_ptr<UIGrayActivityIndicator> activityView() const { return activityView_; }
  // True while a request sent from this button has not answered.
  bool isBusy() const { return pendingUser_ != nullptr; }

  static platform::Color followingColor() { return platform::Color(0.47, 0.47, 0.47, 1); }
  static platform::Color notFollowingColor() { return platform::Color(0.87, 0.07, 0.02, 1); }

 private:
  void setUp();
  // The request that ended was for `pendingUser_`: ends the busy state shown for it.
  void endRequest();

  std::shared_ptr<UserData> userData_;
  bool followBefore_ = false;
  std::shared_ptr<UIGrayActivityIndicator> activityView_;
  bool showActivityIndicator_ = false;
  // The user the running request was sent for (null when none runs). A reused row may show
  // another user meanwhile; the answer still belongs to this one.
  std::shared_ptr<UserData> pendingUser_;
};
