/*
 * Shows a user's name as a tappable label. setName stores the id and attaches one tap recognizer
 * whose ended state pushes that user's profile and sends an analytics event. fitWidthBefore
 * narrows the label's fixed-width constraint in a holder so the name stops short of the text after
 * it.
 */
#include "Interface/View/UIUserNameLabel.h"

#include <algorithm>

#include "Interface/Scene/SceneProfile.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/target_action.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/AppDelegate.h"

void UIUserNameLabel::setName(const std::string& name, const std::string& userID) {
  setText(name);
  stringUserID_ = userID;
  setUserInteractionEnabled(true);
  // Any recognizer already present means setName ran before; adding a second one would push the
  // profile twice per tap.
  if (!gestureRecognizers().empty()) return;
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, "tapGesture:",
                 platform::ActionFor<platform::GestureRecognizer>(
                     this, [](UIUserNameLabel& self, platform::GestureRecognizer& g) {
                       if (g.state() == platform::GestureRecognizer::State::Ended)
                         self.tapGesture();
                     }));
  tap->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(platform::WeakFrom(this)));
  addGestureRecognizer(tap);
}

void UIUserNameLabel::tapGesture() {
  // Only a navigation stack at the window's root can take the profile.
  auto nav = AppDelegate::rootNavigation();
  if (!nav) return;
  auto profile = std::make_shared<SceneProfile>();
  profile->setUserID(stringUserID_);
  nav->pushViewController(profile, true);
  AnalyticsWrapper::sendEventWithCategory("UserName", "onPush", stringUserID_);
}

void UIUserNameLabel::fitWidthBefore(platform::View& holder, double left, double end,
                                     double width) {
  constexpr double kStandardSpace = 8;
  // Example: left 20, end 150 and width 200 give 150 - 8 - 20 = 122; end 20 clamps to 0, and end
  // 300 clamps to 200.
  const double fitted = std::clamp(end - kStandardSpace - left, 0.0, width);
  auto constraints = holder.constraints();
  bool changed = false;
  for (auto& c : constraints) {
    using platform::LayoutConstraint;
    // Only a width constraint on this label with no second item, that is a constant width, and
    // only when its value would change.
    if (c.first.lock().get() != this || c.firstAttribute != LayoutConstraint::Attribute::Width ||
        c.relation != LayoutConstraint::Relation::Equal || !c.second.expired() ||
        c.constant == fitted)
      continue;
    c.constant = fitted;
    changed = true;
  }
  if (!changed) return;
  // The edited copy replaces the holder's constraints whole; nothing is touched when no constant
  // changed.
  holder.removeConstraints();
  holder.addConstraints(constraints);
}
