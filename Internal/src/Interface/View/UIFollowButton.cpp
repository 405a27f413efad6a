#include "Interface/View/UIFollowButton.h"

#include "Interface/Scene/AccountOffer.h"
#include "Platform/base/log.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/target_action.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

namespace {

// Every screen of the window's navigation stack that shows follow states hears of a change.
void TellScreens(const std::string& userID, bool following) {
  auto nav = AppDelegate::rootNavigation();
  if (!nav) return;
  for (const auto& screen : nav->viewControllers())
    if (auto observer = std::dynamic_pointer_cast<FollowStateObserver>(screen))
      observer->followStateChanged(userID, following);
}

}  // namespace

UIFollowButton::UIFollowButton() { setUp(); }

UIFollowButton::UIFollowButton(const platform::Rect& frame) : platform::Button(frame) { setUp(); }

void UIFollowButton::setUp() {
  layer().cornerRadius = 8;
  setTitle(platform::LocalizedString("DoFollow"), platform::ControlStateNormal);
  setTitle(platform::LocalizedString("DoNotFollow"), platform::ControlStateSelected);
  setTitleColor(platform::Color::white(), platform::ControlStateNormal);
  setTitleColor(platform::Color::white(), platform::ControlStateSelected);
  setTintColor(platform::Color::clear());
  setBackgroundImage(nullptr, platform::ControlStateSelected);
  if (auto label = titleLabel()) label->setFont(platform::Font::boldSystemFont(13));
  setBackgroundColor(notFollowingColor());
}

void UIFollowButton::setSelected(bool selected) {
  setBackgroundColor(selected ? followingColor() : notFollowingColor());
  platform::Button::setSelected(selected);
}

void UIFollowButton::initWithUserData(std::shared_ptr<UserData> user) {
  setSelected(user && user->isFollow);
  userData_ = std::move(user);
  // A request still running for the user shown before belongs to that user's row: the busy
  // overlay shows only on the row of the user it was sent for.
  if (pendingUser_) setShowActivityIndicator(pendingUser_ == userData_);
  addTarget(this, "onPush:",
            platform::ActionFor<platform::Control>(
                this, [](UIFollowButton& self, platform::Control&) { self.onPush(); }),
            platform::ControlEventTouchUpInside);
}

void UIFollowButton::onPush() {
  platform::Log("follow pushed");
  // One request at a time: its answer is what the next press must start from.
  if (pendingUser_ || !userData_ || !AccountOffer::Require()) return;
  followBefore_ = isSelected();
  pendingUser_ = userData_;
  // Busy before sending: a request that cannot start answers at once.
  setShowActivityIndicator(true);
  auto request = std::make_shared<NETFollow>();
  request->delegate = platform::SharedFrom(this);
  request->postToServer(userData_->user_id.value_or(""), !followBefore_);
}

void UIFollowButton::doneFollow() {
  auto user = pendingUser_;
  const bool following = !followBefore_;
  if (user) user->isFollow = following;
  if (user == userData_) setSelected(following);
  // The service counts the signed-in user's follows anew: the own record, which the own page's
  // header shows when the page is shown again, is fetched again to say what the service counts.
  if (user) UserDataManager::Instance()->updateMyProfileAsync();
  endRequest();
  // For the view that shows the user's counts beside the button.
  if (user == userData_) sendActionsForControlEvents(platform::ControlEventValueChanged);
  if (user && user->user_id) TellScreens(*user->user_id, following);
}

void UIFollowButton::failedFollow() { endRequest(); }

void UIFollowButton::endRequest() {
  pendingUser_.reset();
  setShowActivityIndicator(false);
}

void UIFollowButton::setShowActivityIndicator(bool show) {
  if (show) {
    if (!activityView_) {
      activityView_ = UIGrayActivityIndicator::initWithParent(SharedFrom(this));
      // Inside the button's rounded corners.
      activityView_->layer().cornerRadius = layer().cornerRadius;
      activityView_->setClipsToBounds(true);
    }
    activityView_->startAnimating();
  } else if (activityView_) {
    activityView_->stopAnimating();
  }
  showActivityIndicator_ = show;
}
