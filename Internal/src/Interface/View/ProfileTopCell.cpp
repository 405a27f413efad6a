/*
 * Fills the profile header's nib-connected views from a UserData and sizes the cell to its
 * laid-out profile text. The outlets are weak, so each one is locked before use and a missing one
 * is skipped. setUserData ends by calling height(), which writes the cell's frame height.
 */
#include "Interface/View/ProfileTopCell.h"

#include "Interface/View/AttributedLabelFit.h"
#include "Interface/View/UIFollowButton.h"
#include "Interface/View/UIUserFaceView.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/nib.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

ProfileTopCell::~ProfileTopCell() { removeConstraints(); }

// Accepts the nib's first object only if it is a ProfileTopCell; otherwise it logs and returns
// null.
std::shared_ptr<ProfileTopCell> ProfileTopCell::makeFromXIB() {
  auto views = platform::Nib::loadNibNamed(kNibName);
  if (!views.empty())
    if (auto cell = std::dynamic_pointer_cast<ProfileTopCell>(views.front())) return cell;
  platform::Log("ProfileTopCell: the nib holds no header");
  return nullptr;
}

void ProfileTopCell::awakeFromNib() {
  platform::TableViewCell::awakeFromNib();
  contentView()->setUserInteractionEnabled(false);
}

// A null user changes nothing. On another user's page, the follow button is hidden when that user
// is the signed-in one and is filled with the user's data otherwise.
void ProfileTopCell::setUserData(const std::shared_ptr<UserData>& user, bool mypage) {
  if (!user) return;
  userData_ = user;
  if (auto l = labelFollower.lock()) l->setText(platform::Fmt("%d", user->to_user_count));
  if (auto l = labelFollow.lock()) l->setText(platform::Fmt("%d", user->from_user_count));
  if (auto face = imageFace.lock()) face->setImageURLString(user->image);
  if (auto l = labelName.lock()) l->setText(user->name.value_or(""));
  if (auto l = labelProfile.lock()) {
    l->setText(user->description.value_or(""));
    // The profile label's width is fixed before fitting, so defaultSizeFit works out its height
    // for that width; height() then reads that height.
    platform::Rect frame = l->frame();
    frame.size.width = kProfileWidth;
    l->setFrame(frame);
    defaultSizeFit(*l);
  }
  auto setting = buttonSetting.lock();
  auto follow = buttonFollow.lock();
  if (mypage) {
    if (setting) {
      setting->setHidden(false);
      setting->addTarget(
          this, "onSetting:",
          platform::ActionFor<platform::Control>(
              this, [](ProfileTopCell& self, platform::Control&) { self.onSetting(); }),
          platform::ControlEventTouchUpInside);
    }
    if (follow) follow->setHidden(true);
  } else {
    if (setting) setting->setHidden(true);
    if (follow) {
      const bool self = user->user_id == UserDataManager::Instance()->getUserID();
      follow->setHidden(self);
      if (!self) follow->initWithUserData(user);
    }
  }
  height();
}

// The height is the profile label's bottom plus the margin. For example, a label at y 120 with
// height 40 gives 168; without the label it is 8.
double ProfileTopCell::height() {
  double h = kBottomMargin;
  if (auto l = labelProfile.lock()) h += l->frame().origin.y + l->frame().size.height;
  platform::Rect frame = this->frame();
  frame.size.height = h;
  setFrame(frame);
  return h;
}
