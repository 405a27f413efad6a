/*
 * A repeating timer of kStep seconds lowers the count, redrawing and re-animating the number on
 * each tick, and tells the delegate once the count has gone past 1.
 */
#include "Interface/View/UICountLabel.h"

#include "Platform/base/format.h"
#include "Platform/base/weak.h"

UICountLabel::~UICountLabel() {
  if (timer_) timer_->invalidate();
}

void UICountLabel::setCount(int n) {
  // Stopping the old timer first keeps a running count from ticking into the new one.
  if (timer_) timer_->invalidate();
  count_ = n;
  setText(platform::Fmt("%d", n));
  setTextColor(platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1));
  timer_ = platform::Timer::schedule(
      kStep, true, platform::BindWeak(this, [](UICountLabel* self) { self->countDown(); }));
  setAnimation();
}

void UICountLabel::setAnimation() {
  setAlpha(1);
  setTransform(platform::AffineTransform::scale(2, 2));
  platform::View::animate(kStep, [this] {
    setAlpha(0);
    setTransform(platform::AffineTransform::scale(1, 1));
  });
}

void UICountLabel::countDown(platform::Timer*) {
  const int before = count_;
  count_ -= 1;
  // From setCount(3): the ticks show 2 and then 1; the third tick, with before at 1, stops the
  // timer and notifies, so 1 stays up a full step.
  if (before > 1) {
    setText(platform::Fmt("%d", count_));
    setAnimation();
    return;
  }
  if (timer_) timer_->invalidate();
  if (auto d = delegate()) d->notifyCountEnd();
}

std::shared_ptr<UICountLabelDelegate> UICountLabel::delegate() const {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  return delegate_.lock();
}

void UICountLabel::setDelegate(std::weak_ptr<UICountLabelDelegate> d) {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  delegate_ = std::move(d);
}
