#pragma once
// The profile header of a user's page: the follow and follower counts, the face, the name, the
// profile text, and either the settings button (own page) or the follow button (other users).
// Its views come from the nib "ProfileTopCell". The buttons lie on the cell itself: the content
// view takes no touches.
//
//   auto header = ProfileTopCell::makeFromXIB();
//   header->setUserData(user, /*mypage=*/false);
//   double rowHeight = header->height();
#include <atomic>
#include <memory>

#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/readymade_attributed_label.h"
#include "Platform/ui/table_view.h"

class UIFollowButton;
class UIUserFaceView;
class UserData;

class ProfileTopCell : public platform::TableViewCell {
 public:
  static constexpr const char* kNibName = "ProfileTopCell";
  // The width the profile text is laid out to.
  static constexpr double kProfileWidth = 275;
  // Space below the profile text.
  static constexpr double kBottomMargin = 8;

  using platform::TableViewCell::TableViewCell;
  ~ProfileTopCell() override;

  // A new header from the nib (its first object).
  static std::shared_ptr<ProfileTopCell> makeFromXIB();

  void awakeFromNib() override;
  // Fills the header with `user`; `mypage`: the signed-in user's own page.
  void setUserData(const std::shared_ptr<UserData>& user, bool mypage);
  // Lays the cell out to its profile text and answers its height.
  double height();
  // The settings button's own action: nothing (the own page connects the button to itself).
  void onSetting() {}

  bool isTargetSet() const { return isTargetSet_; }
  void setIsTargetSet(bool set) { isTargetSet_ = set; }
  std::shared_ptr<UserData> userData() const { return userData_; }

  std::weak_ptr<platform::Label> labelFollower;
  std::weak_ptr<platform::Label> labelFollow;
  std::weak_ptr<UIUserFaceView> imageFace;
  std::weak_ptr<platform::Label> labelName;
  std::weak_ptr<platform::AttributedLabel> labelProfile;
  std::weak_ptr<platform::Button> buttonToFollow;
  std::weak_ptr<platform::Button> buttonFollower;
  std::weak_ptr<platform::Button> buttonSetting;
  std::weak_ptr<UIFollowButton> buttonFollow;

 private:
  std::atomic<bool> isTargetSet_{false};
  std::shared_ptr<UserData> userData_;
};
