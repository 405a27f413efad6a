#pragma once
// Stand-in until the like button arrives: the interface the post detail places in its toolbar.
#include <memory>

#include "Platform/ui/button.h"

class PostData;

class UILikeButtonDelegate {
 public:
  virtual ~UILikeButtonDelegate() = default;
  virtual void notifyDoLike() = 0;
};

class UILikeButton : public platform::Button {
 public:
  using platform::Button::Button;
  static std::shared_ptr<UILikeButton> initWithFrame(const platform::Rect& frame) {
    return std::make_shared<UILikeButton>(frame);
  }
  void setPostData(std::shared_ptr<PostData> post) { postData_ = std::move(post); }
  std::shared_ptr<PostData> postData() const { return postData_; }
  std::shared_ptr<UILikeButtonDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UILikeButtonDelegate> d) { delegate_ = std::move(d); }

 private:
  std::shared_ptr<PostData> postData_;
  std::weak_ptr<UILikeButtonDelegate> delegate_;
};
