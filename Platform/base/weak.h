#pragma once
// Callbacks bound to weak references: a queued task, timer or completion that outlives its
// target is dropped instead of running on freed memory.
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// Wraps `fn(target, args...)` so that it runs only while `target` is alive.
template <typename T, typename F>
auto BindWeak(const std::shared_ptr<T>& target, F fn) {
  return [w = std::weak_ptr<T>(target), fn = std::move(fn)](auto&&... args) {
    if (auto s = w.lock()) fn(s.get(), std::forward<decltype(args)>(args)...);
  };
}

// A token an object owns (declare it last); callbacks made through it die with the object.
class CancelToken {
 public:
  CancelToken() : alive_(std::make_shared<std::atomic<bool>>(true)) {}
  ~CancelToken() { cancel(); }
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;
  void cancel() { alive_->store(false); }
  bool alive() const { return alive_->load(); }
  template <typename F>
  auto wrap(F fn) const {
    return [a = std::weak_ptr<std::atomic<bool>>(alive_), fn = std::move(fn)](auto&&... args) {
      auto s = a.lock();
      if (s && s->load()) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace platform
