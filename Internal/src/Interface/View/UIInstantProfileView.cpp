/*
 * Builds the home-map author card lazily in initControl and places its parts with visual-format
 * constraints, plus a manual name width in layoutSubviews. setPostData fills the card, runs the
 * slide-in, restarts the fade timer and starts watching the voice. When the timer fires it fades
 * the card only if no voice observer is registered. That observer waits until the current player
 * item's status leaves Unknown, then removes itself and restarts the timer, so the 15 seconds
 * count from the end of the voice's loading. Callbacks hold the card weakly; the destructor
 * invalidates the timer and removes the observer.
 */
#include "Interface/View/UIInstantProfileView.h"

#include <nlohmann/json.hpp>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/View/UIDateLabel.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Interface/View/URLImageView.h"
#include "Platform/base/run_loop.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/layout_constraint.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/AppDelegate.h"
#include "Services/JSONHelper.h"
#include "Services/PostData.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/VoiceManager.h"

using platform::Rect;

UIInstantProfileView::UIInstantProfileView(const Rect& frame) : platform::View(frame) {
  // rectFirst is the resting frame that every slide-in ends at.
  rectFirst = frame;
  setHidden(true);
  setAccessibilityIdentifier("home.card");
}

UIInstantProfileView::~UIInstantProfileView() {
  if (autoDismissTimer) autoDismissTimer->invalidate();
  stopWatchingVoice();
}

void UIInstantProfileView::initControl() {
  // Both updateConstraints and setPostData call this; the existing face view marks the work as
  // done, so the subviews are built once.
  if (imageFace) return;
  setBackgroundColor(platform::Color::white());
  // The application window's tint.
  platform::Color tint = tintColor();
  // If there is no app or window, the card's own tint is used.
  if (auto app = AppDelegate::shared(); app && app->window) tint = app->window->tintColor();

  // The photo takes the card's width at build time; the constraints below then stretch it edge to
  // edge.
  imageBG = std::make_shared<URLImageView>(Rect(0, 0, frame().width(), kPhotoHeight));
  imageBG->setClipsToBounds(true);
  imageBG->setContentMode(platform::ContentMode::ScaleAspectFill);
  imageBG->setAccessibilityIdentifier("card.photo");

  imageFace = std::make_shared<UIUserFaceView>(Rect(0, 0, 50, 50));
  imageFace->setContentMode(platform::ContentMode::ScaleAspectFit);
  imageFace->setCornerCircle(true);
  imageFace->doLayout();
  imageFace->setAccessibilityIdentifier("card.face");

  labelName = std::make_shared<UIUserNameLabel>();
  labelName->setTextColor(tint);
  labelName->setFont(platform::Font::systemFont(14));
  labelName->setAccessibilityIdentifier("card.name");

  player = MiniVoicePlayer::makeFromXIB();
  player->setAccessibilityIdentifier("card.player");

  labelDate = std::make_shared<UIDateLabel>();
  labelDate->setTextColor(tint);
  labelDate->setFont(platform::Font::systemFont(11));
  labelDate->setAccessibilityIdentifier("card.date");

  for (const std::shared_ptr<platform::View>& v :
       std::initializer_list<std::shared_ptr<platform::View>>{imageBG, imageFace, labelName, player,
                                                              labelDate}) {
    // With autoresizing translation off, only the constraints from updateConstraints position
    // these views.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(v);
  }

  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  // Needs the card to be owned by a shared_ptr. The tap handler holds it weakly so the recognizer
  // does not keep the card alive.
  std::weak_ptr<UIInstantProfileView> weak = std::static_pointer_cast<UIInstantProfileView>(
      std::static_pointer_cast<platform::View>(shared_from_this()));
  tap->addTarget(this, "onTap", [weak](platform::GestureRecognizer& g) {
    // Only a completed tap opens the detail; the other recognizer states are ignored.
    if (g.state() != platform::GestureRecognizer::State::Ended) return;
    if (auto self = weak.lock()) self->onTap();
  });
  tap->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(weak.lock()));
  // Only the photo takes the tap; the face and the name handle their own taps.
  imageBG->addGestureRecognizer(tap);
  imageBG->setUserInteractionEnabled(true);
  setNeedsUpdateConstraints();
}

void UIInstantProfileView::updateConstraints() {
  platform::View::updateConstraints();
  // Stops before initControl while no shared_ptr owns the card, because initControl calls
  // shared_from_this.
  if (weak_from_this().expired()) return;
  initControl();
  // Any constraint already on the card skips the whole set, so the formats are added once.
  if (!constraints().empty()) return;
  const std::map<std::string, std::shared_ptr<platform::View>> views = {{"_imageBG", imageBG},
                                                                        {"_imageFace", imageFace},
                                                                        {"_labelName", labelName},
                                                                        {"_player", player},
                                                                        {"_labelDate", labelDate}};
  // The photo is 120 high and full width. The face is 50×50, 10 from the left and 9 below the
  // photo. The name is 120 wide right of the face. The date sits at the right edge. The player is
  // 33 high under the name and runs to the right edge.
  for (const char* format :
       {"V:|[_imageBG(120)]", "|[_imageBG]|", "|-10-[_imageFace(50)]",
        "V:[_imageBG]-9-[_imageFace(50)]", "[_imageFace]-[_labelName(120)]",
        "V:[_imageBG]-[_labelName]", "[_labelDate]-|", "V:[_imageBG]-[_labelDate]",
        "[_imageFace]-[_player]-|", "V:[_labelName]-[_player(33)]"}) {
    addConstraints(platform::ConstraintsWithVisualFormat(format, views));
  }
}

// The date keeps its whole width at the right edge; the name, 120 wide where that leaves room,
// ends a standard space before the date (a long name, or a system font wider than the phone's,
// would otherwise run into it).
void UIInstantProfileView::layoutSubviews() {
  platform::View::layoutSubviews();
  if (!labelName || !labelDate) return;
  // 68 is the face's left margin of 10, its width of 50 and a standard 8-point space. Example:
  // bounds width 320 and a date 80 wide give dateLeft = 220, so the name lies between 68 and 220.
  constexpr double kNameLeft = 10 + 50 + 8, kEdgeSpace = 20, kNameWidth = 120;
  const double dateLeft = bounds().width() - kEdgeSpace - labelDate->intrinsicContentSize().width;
  labelName->fitWidthBefore(*this, kNameLeft, dateLeft, kNameWidth);
}

void UIInstantProfileView::setPostData(std::shared_ptr<PostData> post) {
  if (!post) return;
  initControl();
  // The user ID is "" when the post has none or when its JSON value gives no text.
  const std::string userID = post->userID ? json_helper::Text(*post->userID).value_or("") : "";
  // Face, name and date; a tap on the face or the name opens the author's page.
  imageFace->setImageURL(platform::URL::Parse(post->faceImageThumbURL.value_or("")));
  imageFace->setUserID(userID);
  labelName->setName(post->name.value_or(""), userID);
  labelDate->setDate(post->create_date);
  // The photo: "noimage.png" for a post without one.
  imageBG->setImage(nullptr);
  // A photo URL that is absent, empty or one character long counts as no photo.
  if (post->imageURL.value_or("").size() < 2) {
    imageBG->setImageURL(std::nullopt);
    imageBG->setImage(platform::Image::named("noimage.png"));
  } else {
    imageBG->setImageURLString(post->imageURL);
  }
  // The card's controls act on the voice the home screen plays.
  player->setPlayer(VoiceManager::Instance()->player());
  // Stored before the animation so that a tap during the slide-in already opens this post.
  postData = std::move(post);

  // A slide-in or fade still under way (here or in the screen around the card) ends now.
  removeAllAnimations();
  if (auto parent = superview()) parent->removeAllAnimations();

  // Slide in from the left of the resting frame.
  setFrame(Rect(rectFirst.x() - rectFirst.width(), rectFirst.y(), rectFirst.width(),
                rectFirst.height()));
  setAlpha(0);
  setHidden(false);
  // Slides to the resting frame and fades in over 0.25 seconds.
  platform::View::animate(kSlideDuration, [this] {
    setFrame(rectFirst);
    setAlpha(1);
  });

  // The timer starts before the watch. If the voice is still loading, the watch is in place by the
  // time the timer fires, so that firing is skipped.
  scheduleFade();
  watchVoice();
}

void UIInstantProfileView::scheduleFade() {
  // Invalidating the earlier timer means only the latest post's 15 seconds can fade the card.
  if (autoDismissTimer) autoDismissTimer->invalidate();
  std::weak_ptr<UIInstantProfileView> weak = std::static_pointer_cast<UIInstantProfileView>(
      std::static_pointer_cast<platform::View>(shared_from_this()));
  autoDismissTimer = platform::Timer::schedule(kFadeAfter, false, [weak] {
    auto self = weak.lock();
    // A voice still loading keeps the card up: its end, played or failed, starts the 15 seconds.
    if (self && !self->waitingForVoice()) self->onFade();
  });
}

void UIInstantProfileView::watchVoice() {
  // Drops any observer from an earlier post first, so one item at most is watched.
  stopWatchingVoice();
  auto item = VoiceManager::Instance()->player()->currentItem();
  // With no item, or a status already resolved, there is nothing to wait for and the timer alone
  // decides.
  if (!item || item->status() != platform::PlayerItem::Status::Unknown) return;
  std::weak_ptr<UIInstantProfileView> weak = std::static_pointer_cast<UIInstantProfileView>(
      std::static_pointer_cast<platform::View>(shared_from_this()));
  watchedItem_ = item;
  voiceObserver_ = item->addStatusObserver([weak](platform::PlayerItem::Status status) {
    auto self = weak.lock();
    // Status updates that are still Unknown are ignored; only the first resolved status counts.
    if (!self || status == platform::PlayerItem::Status::Unknown) return;
    self->stopWatchingVoice();
    self->scheduleFade();
  });
}

void UIInstantProfileView::stopWatchingVoice() {
  // An ID of 0 means no observer is registered, and waitingForVoice relies on that.
  if (auto item = watchedItem_.lock(); item && voiceObserver_ != 0)
    item->removeStatusObserver(voiceObserver_);
  watchedItem_.reset();
  voiceObserver_ = 0;
}

void UIInstantProfileView::onFade() {
  // Only the alpha fades; the card stays unhidden, and the next setPostData sets alpha back to 0
  // and then 1.
  platform::View::animate(kFadeDuration, [this] { setAlpha(0); });
}

void UIInstantProfileView::onTap() {
  if (!postData) return;
  // The home-map voice is stopped before the detail screen is pushed. A post without dataID passes
  // a JSON null.
  VoiceManager::Instance()->stop();
  auto nav = AppDelegate::rootNavigation();
  if (!nav) return;
  auto detail = std::make_shared<ScenePostDetail>();
  detail->setStringPostData(postData->dataID ? *postData->dataID : nlohmann::json());
  nav->pushViewController(detail, true);
}
