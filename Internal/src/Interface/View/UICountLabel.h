#pragma once
// The large "3, 2, 1" shown before the microphone opens: counts down in steps of 0.75 seconds,
// each number popping in at twice its size and fading out, then tells its delegate once.
#include <memory>
#include <mutex>

#include "Platform/base/run_loop.h"
#include "Platform/ui/label.h"

class UICountLabelDelegate {
 public:
  virtual ~UICountLabelDelegate() = default;
  virtual void notifyCountEnd() = 0;
};

class UICountLabel : public platform::Label {
 public:
  static constexpr double kStep = 0.75;

  UICountLabel() = default;
  explicit UICountLabel(const platform::Rect& frame) : platform::Label(frame) {}
  static std::shared_ptr<UICountLabel> initWithFrame(const platform::Rect& frame) {
    return std::make_shared<UICountLabel>(frame);
  }
  ~UICountLabel() override;

  // Starts the count at n; a count still running is stopped first.
  void setCount(int n);
  void countDown(platform::Timer* timer = nullptr);
  void setAnimation();

  int count() const { return count_; }
  std::shared_ptr<platform::Timer> timer() const { return timer_; }
  // The delegate is not owned: the screen that owns the label is usually its delegate.
  std::shared_ptr<UICountLabelDelegate> delegate() const;
  void setDelegate(std::weak_ptr<UICountLabelDelegate> d);

 private:
  int count_ = 0;
  std::shared_ptr<platform::Timer> timer_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<UICountLabelDelegate> delegate_;
};
