#pragma once
// The like-by-voice screen: asks for the microphone, counts 3, 2, 1, measures the loudness for 5
// seconds, shows the like volume (1 to 100) and, once the user acknowledges it, sends the like and
// closes when the service has answered. It ends only by closing itself (its back button is
// hidden): after a refused microphone, after a measure that could not start, or after the like's
// answer.
#include <cstdint>
#include <memory>

#include "Interface/Scene/Scene.h"
#include "Interface/View/UICountLabel.h"
#include "Platform/ui/alert_view.h"
#include "Services/NETGoodPost.h"
#include "Voice/UIDecibelChecker.h"

class CustomAlertView;
class PostData;
class UIGrayActivityIndicator;

namespace platform {
class Label;
}

class SceneVoiceLike : public Scene,
                       public UIDecibelCheckerDelegate,
                       public NETGoodPostDelegate,
                       public UICountLabelDelegate,
                       public platform::AlertViewDelegate {
 public:
  // A new like screen for `post`, pushed onto the navigation stack of `presenter` (else onto the
  // one at the window's root).
  static std::shared_ptr<SceneVoiceLike> pushFor(const std::shared_ptr<PostData>& post,
                                                 platform::ViewController& presenter);

  ~SceneVoiceLike() override;

  void setPostData(std::shared_ptr<PostData> post) { postData = std::move(post); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void notifyCountEnd() override;
  void reportDecibelMax(float likeVolume) override;
  void doneGoodPost(std::int32_t volume) override;
  void failedGoodPost() override;
  // The "Warning" of a measure that could not start: the screen closes once it is answered.
  void clickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

  std::shared_ptr<UIDecibelChecker> viewChecker;
  std::shared_ptr<UICountLabel> labelCount;
  std::shared_ptr<platform::Label> labelManual;
  std::shared_ptr<CustomAlertView> viewAlert;
  std::shared_ptr<PostData> postData;
  std::shared_ptr<UIGrayActivityIndicator> indicator;

  // True from the result's OK until the like request has answered.
  bool isSending() const { return sending_; }

 private:
  void onPermission(bool granted);
  void sendLike(std::int32_t volume);
  // Pops the screen when it is the top of its stack.
  void close();

  bool asked_ = false;
  bool sending_ = false;
  std::int32_t volumeBefore_ = 0;
};
