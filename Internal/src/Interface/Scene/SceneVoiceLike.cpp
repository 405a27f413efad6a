/*
 * Runs the like-by-voice screen: a countdown, then a loudness measure, then sending the result as
 * a like. viewDidAppear asks once for microphone permission, and a grant starts the count label at
 * 3; when the count ends, the decibel checker shows and starts measuring. The checker's maximum is
 * displayed, and once the user answers, sendLike posts it, updating the post's own volume at once
 * and restoring it on failure. Refusal, a measure that cannot start and each server answer all end
 * in close, which removes the busy overlay and pops this screen only when it is on top.
 */
#include "Interface/Scene/SceneVoiceLike.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/media/audio_session.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/AppDelegate.h"
#include "Services/CustomAlertView.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"

namespace {

constexpr const char* kWarning = "Warning";

}  // namespace

// Pushes onto the presenter's navigation controller, or onto the application's root one when the
// presenter has none. If neither exists, it pushes nothing and returns nullptr.
std::shared_ptr<SceneVoiceLike> SceneVoiceLike::pushFor(const std::shared_ptr<PostData>& post,
                                                        platform::ViewController& presenter) {
  auto nav = presenter.navigationController();
  if (!nav) nav = AppDelegate::rootNavigation();
  if (!nav) return nullptr;
  auto scene = std::make_shared<SceneVoiceLike>();
  scene->setPostData(post);
  nav->pushViewController(scene, true);
  return scene;
}

SceneVoiceLike::~SceneVoiceLike() {
  // The overlay sits in the navigation view, not in this screen's view, so it has to be removed
  // explicitly.
  if (indicator) indicator->removeFromSuperview();
}

void SceneVoiceLike::viewDidLoad() {
  Scene::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(platform::Color::white());
  // The checker and the count label get weak references to this screen, so neither of them owns
  // it.
  auto self = std::static_pointer_cast<SceneVoiceLike>(shared_from_this());

  viewChecker = std::make_shared<UIDecibelChecker>(v->frame());
  viewChecker->setCheckerDelegate(std::weak_ptr<UIDecibelCheckerDelegate>(self));
  viewChecker->setHidden(true);
  viewChecker->setAccessibilityIdentifier("like.checker");

  labelManual = std::make_shared<platform::Label>(platform::Rect(0, 78, v->frame().width(), 32));
  labelManual->setTextAlignment(platform::TextAlignment::Center);
  labelManual->setText(platform::LocalizedString("LikeMessage"));
  labelManual->setFont(platform::Font::systemFont(24));
  labelManual->setAdjustsFontSizeToFitWidth(true);
  labelManual->setAccessibilityIdentifier("like.manual");

  // The count label has a fixed width of 320, unlike the message label, which spans the view.
  labelCount = UICountLabel::initWithFrame(platform::Rect(0, 200, 320, 128));
  labelCount->setTextAlignment(platform::TextAlignment::Center);
  labelCount->setFont(platform::Font::systemFont(128));
  labelCount->setDelegate(std::weak_ptr<UICountLabelDelegate>(self));
  labelCount->setAccessibilityIdentifier("like.count");

  auto nav = navigationController();
  // The overlay is parented to the navigation view so that it covers the bar as well; without a
  // navigation controller it is given nullptr as its parent.
  indicator = UIGrayActivityIndicator::initWithParent(nav ? nav->view() : nullptr);

  v->addSubview(viewChecker);
  v->addSubview(labelManual);
  v->addSubview(labelCount);

  navigationItem()->setTitle(platform::LocalizedString("LikePageTitle"));
  navigationItem()->setHidesBackButton(true);
}

void SceneVoiceLike::viewDidAppear(bool animated) {
  setScreenName("SceneVoiceLike");
  Scene::viewDidAppear(animated);
  // One measure per screen: coming back to it (after a pushed screen) asks nothing again.
  if (asked_) return;
  asked_ = true;
  std::weak_ptr<SceneVoiceLike> weak = std::static_pointer_cast<SceneVoiceLike>(shared_from_this());
  platform::AudioSession::sharedInstance()->requestRecordPermission([weak](bool granted) {
    // The answer comes on the platform's queue; everything visible happens on the main loop.
    platform::DispatchMainAsync([weak, granted] {
      // The screen may be gone by the time permission is answered, in which case nothing happens.
      if (auto self = weak.lock()) self->onPermission(granted);
    });
  });
}

void SceneVoiceLike::viewDidDisappear(bool animated) {
  Scene::viewDidDisappear(animated);
  // The busy overlay lies over the navigation view, outside this screen's own view.
  if (!isVisible() && !navigationController() && indicator) indicator->removeFromSuperview();
}

void SceneVoiceLike::onPermission(bool granted) {
  if (granted) {
    // A grant starts the countdown at 3; its end arrives in notifyCountEnd.
    labelCount->setCount(3);
    return;
  }
  // A refusal tells the user and leaves the screen at once.
  CustomAlertView().okOnly("ERROR", platform::LocalizedString("NoPermissionMicrophone"));
  close();
}

void SceneVoiceLike::notifyCountEnd() {
  labelCount->setHidden(true);
  viewChecker->setHidden(false);
  if (viewChecker->startMeasure()) return;
  // The measure could not start: the checker has said why (or, for a refused audio session, only
  // logged it). The screen closes once the warning is answered, so the user is never left on it.
  viewChecker->setHidden(true);
  auto warning = platform::AlertView::topAlert();
  // A warning already on top and visible is reused, so repeated failures never stack a second one;
  // otherwise a new warning is shown.
  if (!warning || !warning->isVisible() || warning->title() != kWarning) {
    warning = std::make_shared<platform::AlertView>(
        kWarning, platform::LocalizedString("MicrophoneUnavailable"),
        std::weak_ptr<platform::AlertViewDelegate>(), std::string("OK"));
    warning->show();
  }
  // The warning, whether reused or new, reports to this screen, whose clickedButtonAtIndex then
  // closes it.
  warning->setDelegate(std::static_pointer_cast<SceneVoiceLike>(shared_from_this()));
}

void SceneVoiceLike::clickedButtonAtIndex(platform::AlertView& alert, int) {
  // Only the warning closes the screen; any other alert reporting here is ignored.
  if (alert.title() == kWarning) close();
}

void SceneVoiceLike::reportDecibelMax(float likeVolume) {
  viewChecker->setHidden(true);
  // Truncates toward zero: 72.9 becomes 72, and -3.7 becomes -3.
  const auto v = static_cast<std::int32_t>(std::trunc(likeVolume));
  viewAlert = std::make_shared<CustomAlertView>();
  std::weak_ptr<SceneVoiceLike> weak = std::static_pointer_cast<SceneVoiceLike>(shared_from_this());
  viewAlert->okOnlyWithBlock(
      "result", platform::Fmt(platform::LocalizedString("LikeResultMessage"), v), [weak, v](int) {
        // Sent on the next turn of the main loop, once the alert has gone.
        platform::DispatchMainAsync([weak, v] {
          if (auto self = weak.lock()) self->sendLike(v);
        });
      });
}

void SceneVoiceLike::sendLike(std::int32_t volume) {
  // A second send while a request is in flight, or a missing post, sends nothing.
  if (sending_ || !postData) return;
  sending_ = true;
  auto request = std::make_shared<NETGoodPost>();
  request->delegate = std::static_pointer_cast<SceneVoiceLike>(shared_from_this());
  request->postToServer(postData->dataID ? *postData->dataID : nlohmann::json(), volume);
  // The old value is kept so failedGoodPost can restore it, while the new one shows immediately.
  volumeBefore_ = postData->volumeMine;
  postData->volumeMine = volume;
  if (indicator) indicator->startAnimating();
}

void SceneVoiceLike::doneGoodPost(std::int32_t volume) {
  sending_ = false;
  if (indicator) indicator->stopAnimating();
  // The volume reported back becomes the post's total, separate from this user's own volume set in
  // sendLike.
  postData->volumeTotal = volume;
  postData->isLike = true;
  close();
}

void SceneVoiceLike::failedGoodPost() {
  sending_ = false;
  if (indicator) indicator->stopAnimating();
  // The post was not liked: its own like volume goes back to what it was.
  postData->volumeMine = volumeBefore_;
  close();
}

void SceneVoiceLike::close() {
  if (indicator) indicator->removeFromSuperview();
  auto nav = navigationController();
  // Pops only when this screen is on top, so a close arriving after another screen was pushed does
  // not pop that screen.
  if (nav && nav->topViewController().get() == this) nav->popViewController(true);
}
