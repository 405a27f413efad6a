/*
 * Builds and runs the home map screen. viewDidLoad creates the map, the round buttons, the bar
 * items, the badge, the author card and a hidden ad button, then starts the first load. Each load
 * sets reloading and makes a fresh currentSectionObject. responsePostData receives the answer,
 * shows a tip when an answered load is empty, and refreshViews hands that list to both the map and
 * the voice player and records it as shownSection_. Pins, player items and the card all use
 * indexes into that one list, so callbacks that carry an index check it against the current list
 * before playing. Callbacks that may outlive the screen hold only weak references.
 */
#include "Interface/Scene/SceneHome.h"

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/SceneMyPage.h"
#include "Interface/View/MediaFocusManager.h"
#include "Interface/View/UICustomImageView.h"
#include "Interface/View/UIInstantProfileView.h"
#include "Interface/View/UIToggleButton.h"
#include "Location/MyLocation.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Platform/foundation/url_fetch.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/services/ad_network.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/readymade_badge.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Platform/ui/storyboard.h"
#include "Services/ActivityManager.h"
#include "Services/CustomAlertView.h"
#include "Services/Languages.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserDataManager.h"

using platform::Color;
using platform::Rect;

namespace {

// Brand red, used as the badge background.
const Color kBrand = Color::rgb255(233, 58, 54, 1);
// Grey for the round buttons' border and glyph.
const Color kGrey = Color::rgb255(128, 128, 128, 1);

// Gives an empty trigger id when there are no current settings.
std::string AdTriggerId() {
  auto settings = platform::Settings::current();
  return settings ? settings->get(platform::setting::kAdTriggerId) : std::string();
}

// The ad picture is read only from the web.
bool IsWebURL(const std::string& text) {
  auto lower = text.substr(0, 8);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// shared_from_this needs the screen to be owned by a shared_ptr already. The cast gives the
// SceneHome type that the delegate registrations and weak captures below need.
std::shared_ptr<SceneHome> SceneHome::self() {
  return std::static_pointer_cast<SceneHome>(shared_from_this());
}

// toggle picks a UIToggleButton, which viewDidLoad casts back to for play-all; otherwise it makes
// a plain button. Both get the same white, grey-bordered, rounded look with a 12-point icon glyph.
std::shared_ptr<platform::Button> SceneHome::roundButton(const Rect& frame,
                                                         const std::string& glyph, bool toggle) {
  std::shared_ptr<platform::Button> b;
  if (toggle)
    b = std::make_shared<UIToggleButton>(frame);
  else
    b = std::make_shared<platform::Button>(frame);
  b->setBackgroundColor(Color::white());
  b->titleLabel()->setFont(platform::Font::iconFont(12));
  b->setTitle(platform::IconGlyph(glyph), platform::ControlStateNormal);
  b->layer().cornerRadius = 6;
  b->layer().borderColor = kGrey;
  b->layer().borderWidth = 1;
  b->setTitleColor(kGrey, platform::ControlStateNormal);
  b->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
  // The 2-point top inset moves the glyph slightly down.
  b->setTitleEdgeInsets(platform::EdgeInsets{2, 0, 0, 0});
  return b;
}

// Order matters. indicator, buttonCenter, itemPost and mapView must all exist before step 11
// starts a load, because responsePostData, showTip and refreshViews use them.
void SceneHome::viewDidLoad() {
  Scene::viewDidLoad();
  auto me = self();
  auto v = view();
  const double width = v->frame().width();
  const double height = v->frame().height();

  // 1. The singletons the screen answers for.
  MyLocation::Instance();
  ActivityManager::Instance();
  // The screen is the delegate of both managers, so their answers come back through
  // responsePostData and the notify methods below.
  PostDataManager::Instance()->delegate = me;
  VoiceManager::Instance()->setDelegate(me);

  // 2. The one tap-to-zoom media viewer, lent to the post cells.
  mediaFocusManager = std::make_shared<platform::MediaZoomViewer>();
  // A weak reference, so the viewer does not keep the screen alive.
  mediaFocusManager->setDelegate(std::weak_ptr<platform::MediaZoomViewerDelegate>(me));
  MediaFocusManager::Instance()->setManager(mediaFocusManager);

  // 3. The map fills the view.
  mapView = UIMapHome::initWithParentView(v, Rect(0, 0, width, height));
  mapView->setDelegate(me);
  mapView->map->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                    platform::AutoresizingFlexibleHeight);

  // 4. Play-all: continuePlay sees the state before the toggle flips it.
  buttonAllPlay =
      std::static_pointer_cast<UIToggleButton>(roundButton(Rect(32, 96, 32, 32), "fa-play", true));
  // continuePlay gets the control itself so it can read the selected state.
  buttonAllPlay->addTarget(this, "continuePlay:",
                           platform::ActionFor<platform::Control>(
                               me, [](SceneHome& s, platform::Control& c) { s.continuePlay(c); }),
                           platform::ControlEventTouchUpInside);
  buttonAllPlay->InitializeString(platform::IconGlyph("fa-play"), platform::IconGlyph("fa-stop"));
  buttonAllPlay->setAccessibilityIdentifier("home.playAll");
  v->addSubview(buttonAllPlay);

  // 5. Centre on me.
  buttonCenter = roundButton(Rect(width - 64, 96, 32, 32), "fa-location-arrow", false);
  buttonCenter->addTarget(
      this, "onAfter",
      platform::ActionFor<platform::Control>(me, [](SceneHome& s, auto&) { s.onAfter(); }),
      platform::ControlEventTouchUpInside);
  buttonCenter->setAccessibilityIdentifier("home.center");
  buttonCenter->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
  v->addSubview(buttonCenter);

  // 6. The busy overlay over the navigation view.
  indicator = getIndicator();
  indicator->startAnimating();

  // 7. The bar.
  auto item = navigationItem();
  auto myPage = platform::BarButtonItem::withImage(platform::Image::named("header_my"));
  // The bar actions capture only a weak pointer, so a tap after the screen is gone does nothing.
  myPage->setTarget(this, "onMyPage:", [weak = std::weak_ptr<SceneHome>(me)](auto&) {
    if (auto s = weak.lock()) s->onMyPage();
  });
  myPage->setAccessibilityIdentifier("home.myPage");
  // The negative fixed spaces tighten the items. The notify item must stay fourth (index 3),
  // because addBadge looks for it there.
  item->setLeftBarButtonItems({platform::BarButtonItem::fixedSpace(-8), myPage,
                               platform::BarButtonItem::fixedSpace(-16), leftButtonForNotify()});

  // Drawn with its own colours, never tinted.
  auto newImage = platform::Image::named("header_new");
  // Image::named may find nothing; only a found image is re-rendered.
  if (newImage)
    newImage = newImage->withRenderingMode(platform::Image::RenderingMode::AlwaysOriginal);
  itemPost = platform::BarButtonItem::withImage(newImage);
  itemPost->setTarget(this, "onPost", [weak = std::weak_ptr<SceneHome>(me)](auto&) {
    if (auto s = weak.lock()) s->onPost();
  });
  itemPost->setAccessibilityIdentifier("home.post");
  auto reload = platform::BarButtonItem::withImage(platform::Image::named("header_reload"));
  reload->setTarget(this, "onMapSearch", [weak = std::weak_ptr<SceneHome>(me)](auto&) {
    if (auto s = weak.lock()) s->onMapSearch();
  });
  reload->setAccessibilityIdentifier("home.search");
  // The reload item searches around the map's centre, not around the device.
  item->setRightBarButtonItems({platform::BarButtonItem::fixedSpace(-8), itemPost, reload});
  auto logo = std::make_shared<platform::ImageView>(platform::Image::named("header_logo.png"));
  logo->setAccessibilityIdentifier("home.logo");
  item->setTitleView(logo);

  // 8.
  addBadge();
  Scene::setTopViewController(me);

  // 9. The ad button, placed by the ad network's answer.
  buttonAdImage = std::make_shared<platform::Button>(Rect());
  buttonAdImage->setHidden(true);
  buttonAdImage->setAccessibilityIdentifier("home.ad");
  buttonAdImage->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin |
                                     platform::AutoresizingFlexibleTopMargin);
  v->addSubview(buttonAdImage);

  // 10. The author card across the bottom.
  viewProfile =
      UIInstantProfileView::initWithFrame(Rect(0, height - kCardHeight, width, kCardHeight));
  viewProfile->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                   platform::AutoresizingFlexibleTopMargin);
  v->addSubview(viewProfile);

  // 11. The first load.
  if (isFirstTime) {
    // After sign-up or the tutorial, the tip points at the centre button and the load runs around
    // the map's tutorial location rather than the device.
    showTip(platform::LocalizedString("TapToCurrentLocation"), buttonCenter);
    mapView->setTutorialLocation();
    beginToReloadDataFromMapCenter();
  } else {
    beginToReloadData();
  }

  // 12. Ads for Japanese users only.
  if (Languages::IsJapanese()) {
    // The ad answer may arrive after the screen is gone.
    std::weak_ptr<SceneHome> weak = me;
    platform::AdNetwork::Instance()->sendTrigger(
        AdTriggerId(), [weak](int r, const std::string& url, int w, int h) {
          if (auto s = weak.lock()) s->adImageCallback(r, url, w, h);
        });
  }
}

std::shared_ptr<platform::BarButtonItem> SceneHome::leftButtonForNotify() {
  // The 60x44 button sits inside a holder view, so addBadge can add the badge into the holder,
  // over the button. The holder is the custom view found at index 3.
  auto holder = std::make_shared<platform::View>(Rect(0, 0, 60, 44));
  auto button = std::make_shared<platform::Button>(Rect(0, 0, 60, 44));
  button->setImage(platform::Image::named("header_info.png"), platform::ControlStateNormal);
  button->addTarget(
      this, "onNotify:",
      platform::ActionFor<platform::Control>(self(), [](SceneHome& s, auto&) { s.onNotify(); }),
      platform::ControlEventTouchUpInside);
  button->setAccessibilityIdentifier("home.activity");
  holder->addSubview(button);
  return platform::BarButtonItem::withCustomView(holder);
}

void SceneHome::addBadge() {
  // Without a navigation controller badgeView stays null, and updateBadge tries again.
  if (!navigationController()) return;
  const int n = ActivityManager::Instance()->getNotReadingCount();
  badgeView = std::make_shared<platform::BadgeView>(platform::Fmt("%d", n), kBrand, Color::white(),
                                                    false, Color::white(), 0.8, false);
  const platform::Size size = badgeView->sizeThatFits({});
  // The badge sits at x 30 in the 60-wide holder, sized to the count text, and is hidden for
  // counts below 1.
  badgeView->setFrame(Rect(30, 0, size.width, size.height));
  badgeView->setHidden(n < 1);
  // Taps pass through to the button underneath.
  badgeView->setUserInteractionEnabled(false);
  badgeView->setAccessibilityIdentifier("home.badge");
  const auto& left = navigationItem()->leftBarButtonItems();
  // Attached only when the fourth left item has a custom view, the holder from
  // leftButtonForNotify.
  if (left.size() >= 4 && left[3]->customView()) left[3]->customView()->addSubview(badgeView);
}

// For example, a count of 12 shows "12" resized to fit, and 0 hides the badge.
void SceneHome::updateBadge() {
  // Made here when the view was loaded before it had its navigation bar.
  if (!badgeView) addBadge();
  // Still null when there is still no navigation controller.
  if (!badgeView) return;
  const int n = ActivityManager::Instance()->getNotReadingCount();
  if (n < 1) {
    badgeView->setHidden(true);
    return;
  }
  badgeView->setHidden(false);
  badgeView->autoBadgeSizeWithString(platform::Fmt("%d", n));
}

void SceneHome::viewWillAppear(bool animated) {
  Scene::viewWillAppear(animated);
  // Called both before appearing and on each layout, so rectFirst follows the final bounds.
  fitCardToView();
}

void SceneHome::viewDidLayoutSubviews() {
  Scene::viewDidLayoutSubviews();
  fitCardToView();
}

void SceneHome::fitCardToView() {
  // The view takes its final size under the bar once it is shown: the card rests on its bottom.
  if (!viewProfile) return;
  const Rect b = view()->bounds();
  // Sets rectFirst, not the frame: bounds of 375x603 give (0, 415, 375, 188).
  viewProfile->rectFirst = Rect(0, b.height() - kCardHeight, b.width(), kCardHeight);
}

void SceneHome::viewDidAppear(bool animated) {
  // Refreshed on each appearance, so coming back from the activities shows the new count.
  updateBadge();
  setScreenName("Home");
  Scene::viewDidAppear(animated);
}

// ---- loading

void SceneHome::beginToReloadData() {
  // A second tap during a load is ignored until refreshViews or the failure path clears reloading.
  if (reloading) return;
  reloading = true;
  indicator->startAnimating();
  // false marks a load around the device; responsePostData reads firstSpan to tell the two kinds
  // of load apart.
  mapView->setFirstSpan(false);
  loadAroundDevice(0);
}

// attempt counts the waits. A retry comes every kFixWaitStep (0.1 s) for up to kFixWaitSteps (50),
// so about 5 seconds at most, and then the load goes ahead anyway.
void SceneHome::loadAroundDevice(int attempt) {
  // The first fix arrives shortly after launch: a load that starts before it waits for it (a
  // little while), rather than asking for the posts around no position at all.
  if (MyLocation::Instance()->disableGetCoord() && MyLocation::getLocationEnable() &&
      attempt < kFixWaitSteps) {
    std::weak_ptr<SceneHome> weak = self();
    // The timer is held in fixWait_ while it waits, and the weak capture ends the chain if the
    // screen is gone.
    fixWait_ = platform::Timer::schedule(kFixWaitStep, false, [weak, attempt] {
      if (auto s = weak.lock()) s->loadAroundDevice(attempt + 1);
    });
    return;
  }
  // Drops the held timer once the wait is over.
  fixWait_.reset();
  MyLocation::Instance()->forceUpdateLocation();
  // The bell counts what the fetch brings, whenever it arrives (the home may be shown already).
  ActivityManager::Instance()->reqUpdate([weak = std::weak_ptr<SceneHome>(self())](bool) {
    if (auto s = weak.lock()) s->updateBadge();
  });
  // A fresh section for each load; the previous one is still in shownSection_ for the failure
  // path.
  currentSectionObject = std::make_shared<SectionObject>();
  currentSectionObject->reqPostData();
}

void SceneHome::beginToReloadDataFromMapCenter() {
  if (reloading) return;
  reloading = true;
  // true marks a centre load. It needs no fix wait because it uses the map's centre coordinate.
  mapView->setFirstSpan(true);
  indicator->startAnimating();
  currentSectionObject = std::make_shared<SectionObject>();
  currentSectionObject->reqPostDataFromCoord(mapView->getCoordCenter());
}

void SceneHome::responsePostData(const std::optional<JSONDelegate::PostArray>& posts) {
  // A failed load changes nothing on the map: the posts shown stay, and so do the player's items
  // (the request has told the user why it failed).
  if (!posts && shownSection_) {
    // Restoring the shown section keeps pin indexes naming the posts on screen.
    currentSectionObject = shownSection_;
    indicator->stopAnimating();
    reloading = false;
    return;
  }
  // Covers an answer that arrives with no load started here.
  if (!currentSectionObject) currentSectionObject = std::make_shared<SectionObject>();
  currentSectionObject->setArrayPostData(posts);
  // A place found empty invites to post; a load that failed found nothing out (the request has
  // said why) and shows an empty map without the tip.
  const bool none =
      posts && currentSectionObject->arrayPostData && currentSectionObject->arrayPostData->empty();
  // Around the device, where the map fits its region to the result. Without a position the
  // place is nowhere and the post button refuses: the tip says what stands in the way instead,
  // at the button that loads around the device again.
  if (none && !mapView->firstSpan()) {
    // With no coordinate, the no-coordinate message points at the centre button; otherwise
    // "PleasePost" points at the post item (null target).
    if (MyLocation::Instance()->disableGetCoord())
      showTip(MyLocation::noCoordMessage(), buttonCenter);
    else
      showTip(platform::LocalizedString("PleasePost"), nullptr);
  }
  refreshViews();
}

void SceneHome::refreshViews() {
  const auto empty = std::vector<std::shared_ptr<PostData>>();
  // The map and the player get the same list, so a pin's index is a player index. An absent list
  // gives the player an empty vector.
  mapView->setArrayPostData(currentSectionObject->arrayPostData, currentSectionObject->waypoint);
  indicator->stopAnimating();
  VoiceManager::Instance()->setArrayPostData(
      currentSectionObject->arrayPostData ? *currentSectionObject->arrayPostData : empty);
  // Only a section with a list becomes shownSection_, so the failure path never restores one
  // without posts.
  if (currentSectionObject->arrayPostData) shownSection_ = currentSectionObject;
  reloading = false;
}

// ---- tips

void SceneHome::showTip(const std::string& text, const std::shared_ptr<platform::View>& target) {
  // Only one tip at a time.
  dismissTip();
  auto tip = std::make_shared<platform::PopTipView>(text);
  tip->setTextColor(Color::white());
  tip->setAccessibilityIdentifier("home.tip");
  bool shown = false;
  // With a target the tip points at that view; without one it points at the post bar item.
  if (target) {
    tip->presentPointingAtView(target, view(), true);
    shown = true;
  } else {
    shown = tip->presentPointingAtBarButtonItem(itemPost, true);
    // The bar is not on screen yet (the first load answers before the screen shows): point at
    // where the post button sits, from the screen's own view.
    if (!shown) {
      // A 30x1 anchor 60 points from the right edge at the top. It does not take touches and is
      // removed right after the tip is presented.
      auto anchor = std::make_shared<platform::View>(Rect(view()->frame().width() - 60, 0, 30, 1));
      anchor->setUserInteractionEnabled(false);
      view()->addSubview(anchor);
      tip->presentPointingAtView(anchor, view(), true);
      anchor->removeFromSuperview();
      shown = true;
    }
  }
  // Disappears after kTipSeconds (5). It is kept in itemTips so dismissTip can close it sooner.
  tip->autoDismissAnimated(true, kTipSeconds);
  itemTips = tip;
}

void SceneHome::dismissTip() {
  // Closes only a tip still on screen, without animation.
  if (itemTips && itemTips->isShown()) itemTips->dismissAnimated(false);
}

// ---- buttons

void SceneHome::stopPlaying() {
  // Stopping by hand ends play-all without the player's end notice: the toggle goes off here.
  buttonAllPlay->setSelected(false);
  VoiceManager::Instance()->stop();
}

void SceneHome::onAfter() {
  // The centre-on-me button stops playback and reloads around the device.
  stopPlaying();
  beginToReloadData();
}

void SceneHome::onMapSearch() {
  // The reload item stops playback and reloads around the map's centre.
  stopPlaying();
  beginToReloadDataFromMapCenter();
}

void SceneHome::sendHomeEvent(const std::string& action) {
  auto tracker = platform::Analytics::Instance()->defaultTracker();
  // Sends nothing when analytics has no default tracker. The event carries the user id and the
  // unread count.
  if (!tracker) return;
  tracker->sendEvent("HOME", action, UserDataManager::Instance()->getUserID(),
                     ActivityManager::Instance()->getNotReadingCount());
}

void SceneHome::onPost() {
  // An account comes first, then a position, since a post needs a coordinate.
  if (!AccountOffer::Require()) return;
  if (MyLocation::Instance()->disableGetCoord()) {
    // Says what stands in the way: a setting to change, or a fix still to come.
    CustomAlertView().okOnly(
        MyLocation::coordBlocked() ? platform::LocalizedString("ForeignError") : "Error",
        MyLocation::noCoordMessage());
    return;
  }
  stopPlaying();
  auto board = storyboard();
  // Storyboard fallback: the screen's own, then the navigation controller's, then the main
  // storyboard by name.
  if (!board && navigationController()) board = navigationController()->storyboard();
  if (!board) board = platform::Storyboard::named(MainStoryboard::kName);
  auto record = board->instantiateViewControllerWithIdentifier("SceneVoiceRecord");
  presentViewController(record, true);
  sendHomeEvent("onPost");
  dismissTip();
}

void SceneHome::onMyPage() {
  if (!AccountOffer::Require()) return;
  stopPlaying();
  // Pushed only inside a navigation controller; the event is sent either way.
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<SceneMyPage>(), true);
  sendHomeEvent("onMyPage");
  dismissTip();
}

void SceneHome::onNotify() {
  if (!AccountOffer::Require()) return;
  // The same storyboard fallback as onPost.
  auto board = storyboard();
  if (!board && navigationController()) board = navigationController()->storyboard();
  if (!board) board = platform::Storyboard::named(MainStoryboard::kName);
  if (auto nav = navigationController())
    nav->pushViewController(board->instantiateViewControllerWithIdentifier("SceneActivity"), true);
  sendHomeEvent("onActivity");
  dismissTip();
}

// ---- playing

void SceneHome::onAnnotationPushed(int row) {
  // A user's pin tap turns play-all off and stops before playing that one post.
  // onAnnotationPushedNotUser plays without touching the toggle.
  buttonAllPlay->setSelected(false);
  VoiceManager::Instance()->stop();
  onAnnotationPushedNotUser(row);
}

void SceneHome::onAnnotationPushedNotUser(int row) {
  // The indicator shows only while the sound is not yet loaded.
  if (!VoiceManager::Instance()->isSoundLoaded(row)) indicator->startAnimating();
  std::weak_ptr<SceneHome> weak = self();
  // Deferred to a later main-loop turn, and the weak capture skips it if the screen is gone.
  platform::DispatchMainAsync([weak, row] {
    auto s = weak.lock();
    if (!s) return;
    // A load in between may have replaced the posts: the index must still name one of them.
    const auto& posts = s->currentSectionObject ? s->currentSectionObject->arrayPostData
                                                : std::optional<JSONDelegate::PostArray>();
    // With 3 posts only rows 0 to 2 play; row 3 is skipped, but the indicator still stops.
    if (posts && row >= 0 && static_cast<std::size_t>(row) < posts->size()) {
      VoiceManager::Instance()->playAtIndex(row);
      s->viewProfile->setPostData((*posts)[static_cast<std::size_t>(row)]);
    }
    s->indicator->stopAnimating();
  });
}

void SceneHome::continuePlay(platform::Control& toggle) {
  // Selected means play-all was on, so the tap stops it. Otherwise continuous playback starts on a
  // later main turn, with the indicator shown until that call returns.
  if (toggle.isSelected()) {
    VoiceManager::Instance()->stop();
    return;
  }
  indicator->startAnimating();
  std::weak_ptr<SceneHome> weak = self();
  platform::DispatchMainAsync([weak] {
    auto s = weak.lock();
    if (!s) return;
    VoiceManager::Instance()->continuousPlayback();
    s->indicator->stopAnimating();
  });
}

// The index the player reports, into the same list the map was given.
void SceneHome::notifyContinuousIndex(std::int32_t index) { mapView->setMainZentu(index); }

void SceneHome::notifyContinuousEnd() {
  // When play-all ends, the toggle goes off and the pin is deselected.
  buttonAllPlay->setSelected(false);
  mapView->deselectPin();
}

void SceneHome::notifyEndPlay() { mapView->deselectPin(); }

// ---- ad network

void SceneHome::adImageCallback(int result, const std::string& url, int width, int height) {
  buttonAdImage->setTitle(std::string(), platform::ControlStateNormal);
  // The tap target is added before the result is checked, so even a failed answer wires the
  // button, which stays hidden.
  buttonAdImage->addTarget(this, "buttonPushTriggerSample",
                           platform::ActionFor<platform::Control>(
                               self(), [](SceneHome& s, auto&) { s.buttonPushTriggerSample(); }),
                           platform::ControlEventTouchUpInside);
  // Goes on only with result 0 and a web URL.
  if (result != 0 || !IsWebURL(url)) return;
  // Halved with integer division first: 301x100 gives 150x50. The button is placed 12 points from
  // the bottom-right corner.
  const double w = width / 2, h = height / 2;
  const Rect bounds = view()->bounds();
  buttonAdImage->setFrame(Rect(bounds.width() - 12 - w, bounds.height() - 12 - h, w, h));
  // Read off the main thread; the button shows only with its picture.
  std::weak_ptr<SceneHome> weak = self();
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default).async([weak, url] {
    auto data = platform::FetchData(url, 30);
    std::shared_ptr<platform::Image> image;
    if (data) image = platform::Image::decode(*data, 2);
    // A failed fetch or undecodable data leaves the button hidden.
    if (!image) return;
    platform::DispatchMainAsync([weak, image] {
      auto s = weak.lock();
      if (!s) return;
      s->buttonAdImage->setBackgroundImage(image, platform::ControlStateNormal);
      s->buttonAdImage->sizeToFit();
      s->buttonAdImage->setHidden(false);
    });
  });
}

void SceneHome::buttonPushTriggerSample() {
  // Reports the tap with the same trigger id that sendTrigger used.
  platform::AdNetwork::Instance()->pushTrigger(AdTriggerId());
}

// ---- media viewer

std::shared_ptr<platform::Image> SceneHome::imageForView(platform::MediaZoomViewer&,
                                                         platform::View& v) {
  // Only image views supply an image; any other view gives null.
  if (auto image = dynamic_cast<platform::ImageView*>(&v)) return image->image();
  return nullptr;
}

std::optional<Rect> SceneHome::finalFrameForView(platform::MediaZoomViewer&, platform::View&) {
  // Zoomed media ends at the navigation view's bounds; with no navigation controller there is no
  // final frame.
  auto nav = navigationController();
  if (!nav) return std::nullopt;
  return nav->view()->bounds();
}

std::shared_ptr<platform::ViewController> SceneHome::parentViewController(
    platform::MediaZoomViewer&) {
  return navigationController();
}

std::optional<std::string> SceneHome::mediaURLForView(platform::MediaZoomViewer&, platform::View&) {
  // Never gives a URL for any view.
  return std::nullopt;
}
