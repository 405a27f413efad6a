#pragma once
// The author card of the home map: slides in at the bottom whenever a post's voice starts playing
// there, with the post's photo, the author's round face, name and the post's date, and a small
// player over the home-map player. It fades away 15 seconds after the last post was shown, or
// after its voice was loaded or failed when that comes later, so that a voice that cannot be
// loaded shows as such; a tap on the photo opens the post's detail.
#include <memory>

#include "Platform/media/audio_player.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/view.h"

class MiniVoicePlayer;
class PostData;
class UIDateLabel;
class URLImageView;
class UIUserFaceView;
class UIUserNameLabel;

namespace platform {
class Timer;
}

class UIInstantProfileView : public platform::View, public platform::GestureRecognizerDelegate {
 public:
  static constexpr double kPhotoHeight = 120;
  static constexpr double kFadeAfter = 15;
  static constexpr double kSlideDuration = 0.25;
  static constexpr double kFadeDuration = 0.5;

  // Keeps `frame` as the resting frame; hidden until the first post.
  explicit UIInstantProfileView(const platform::Rect& frame);
  static std::shared_ptr<UIInstantProfileView> initWithFrame(const platform::Rect& frame) {
    return std::make_shared<UIInstantProfileView>(frame);
  }
  ~UIInstantProfileView() override;

  // Fills the card from the post and slides it in; restarts the 15 seconds.
  void setPostData(std::shared_ptr<PostData> post);
  // Builds the subviews once.
  void initControl();
  void updateConstraints() override;
  // Keeps the name clear of the date (see layoutSubviews in the .cpp).
  void layoutSubviews() override;
  // The tap on the photo: stops the home-map player and opens the post's detail.
  void onTap();
  // The fade timer's end.
  void onFade();

  std::shared_ptr<PostData> postData;
  std::shared_ptr<URLImageView> imageBG;
  std::shared_ptr<UIUserFaceView> imageFace;
  std::shared_ptr<UIUserNameLabel> labelName;
  std::shared_ptr<UIDateLabel> labelDate;
  std::shared_ptr<MiniVoicePlayer> player;
  platform::Rect rectFirst;
  std::shared_ptr<platform::Timer> autoDismissTimer;

 private:
  // Starts the 15 seconds again.
  void scheduleFade();
  // While the voice being played is still loading, the card waits for it before it fades.
  void watchVoice();
  void stopWatchingVoice();
  bool waitingForVoice() const { return voiceObserver_ != 0; }

  std::weak_ptr<platform::PlayerItem> watchedItem_;
  platform::MediaObserverId voiceObserver_ = 0;
};
