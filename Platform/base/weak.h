#pragma once
// Callbacks bound to weak references: a queued task, timer or completion that outlives its
// target is dropped instead of running on freed memory.
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// The owning and the non-owning handle of an object from inside one of its own methods:
// `SharedFrom(this)` / `WeakFrom(this)` give the object's most derived pointer type (no casts of
// shared_from_this() at the call site). The object must derive from enable_shared_from_this (once).
// SharedFrom throws std::bad_weak_ptr for an object no shared_ptr owns; WeakFrom answers empty.
template <typename T>
std::shared_ptr<T> SharedFrom(T* self) {
  // Aliasing: shares the owner's control block, points at the derived object itself.
  return std::shared_ptr<T>(self->shared_from_this(), self);
}
template <typename T>
std::weak_ptr<T> WeakFrom(T* self) {
  if (auto owner = self->weak_from_this().lock()) return std::shared_ptr<T>(owner, self);
  return {};
}

// Wraps `fn(target, args...)` so that it runs only while the target is alive; the wrapper holds
// the target weakly. The usual form inside a method: `BindWeak(this, [](Foo* self) { ... })`.
template <typename T, typename F>
auto BindWeak(std::weak_ptr<T> target, F fn) {
  return [w = std::move(target), fn = std::move(fn)](auto&&... args) {
    if (auto s = w.lock()) fn(s.get(), std::forward<decltype(args)>(args)...);
  };
}
template <typename T, typename F>
auto BindWeak(const std::shared_ptr<T>& target, F fn) {
  return BindWeak(std::weak_ptr<T>(target), std::move(fn));
}
template <typename T, typename F>
auto BindWeak(T* self, F fn) {
  return BindWeak(WeakFrom(self), std::move(fn));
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
