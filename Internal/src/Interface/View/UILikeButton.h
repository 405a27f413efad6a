#pragma once
// The like button of a post: the post's total like volume after a thumbs-up glyph, selected while
// the signed-in user likes the post. A tap on a liked post removes the like at once; a tap on a
// post not liked yet asks the delegate to start a like, or, without a delegate, opens the
// like-by-voice screen on the presenting screen's navigation stack.
//
//   auto like = UILikeButton::initWithFrame({0, 0, 120, 44});
//   like->setPostData(post);
//   like->setPresentingScreen(detailScreen);   // or setDelegate(...)
#include <cstdint>
#include <memory>

#include "Platform/ui/button.h"
#include "Services/NETGoodPost.h"

class PostData;
class UIGrayActivityIndicator;

namespace platform {
class ViewController;
}

class UILikeButtonDelegate {
 public:
  virtual ~UILikeButtonDelegate() = default;
  // The user tapped the button of a post that the user does not like yet.
  virtual void notifyDoLike() = 0;
};

class UILikeButton : public platform::Button, public NETGoodPostDelegate {
 public:
  // Largest total shown; more shows as this.
  static constexpr std::int32_t kMaxVolume = 9999000;

  using platform::Button::Button;
  // A new button with `setUp` done.
  static std::shared_ptr<UILikeButton> initWithFrame(const platform::Rect& frame);
  // Centred content; the button sends itself onPush on touch-up-inside.
  void setUp();

  // Stores the post and redraws the title and the selected state from it.
  void setPostData(std::shared_ptr<PostData> post);
  std::shared_ptr<PostData> postData() const { return postData_; }

  // Not owned: the screen that holds the button is usually its delegate.
  std::shared_ptr<UILikeButtonDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UILikeButtonDelegate> d) { delegate_ = std::move(d); }
  // The screen whose navigation stack takes the like screen when no delegate is set.
  void setPresentingScreen(std::weak_ptr<platform::ViewController> screen) {
    presenter_ = std::move(screen);
  }

  // The tap. Ignored while a removal is in flight.
  void onPush();
  bool isRemoving() const { return removing_; }
  std::shared_ptr<UIGrayActivityIndicator> indicator() const { return indicator_; }

  // The answer to a removal.
  void doneGoodPost(std::int32_t volume) override;
  void failedGoodPost() override;

  // The title text: the glyph "fa-thumbs-up", the total (thousands with "k") and "db".
  static std::string TitleText(std::int32_t volumeTotal);

 private:
  std::shared_ptr<PostData> postData_;
  std::shared_ptr<UIGrayActivityIndicator> indicator_;
  std::weak_ptr<UILikeButtonDelegate> delegate_;
  std::weak_ptr<platform::ViewController> presenter_;
  bool removing_ = false;
};
