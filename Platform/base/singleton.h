#pragma once
// The one form of a process-wide singleton: derive from Singleton<T> and call T::Instance().
//
//   class PostDataManager : public platform::Singleton<PostDataManager>, ... { ... };
//
// The instance is made on first use (T must be default-constructible by Singleton<T>; befriend
// it to keep the constructor private) and dropped by T::resetInstance(). The instance lives in the
// current environment (platform/base/context.h): the application context for the application's
// singletons, so it ends with that context, before the run loop.
// Optional members of T:
//   void instanceDidLoad();    runs after the instance is published, outside the lock (set-up
//                              that needs shared_from_this, or that spins the run loop; a
//                              re-entrant Instance() meanwhile answers this same instance)
//   void instanceWillReset();  runs before the instance is dropped (stop what it started)
#include <memory>
#include <mutex>

#include "Platform/base/context.h"

namespace platform {

template <typename T, ResetGroup Group = ResetGroup::Application>
class Singleton {
 public:
  static std::shared_ptr<T> Instance() {
    std::shared_ptr<T> made;
    {
      auto& slot = TheSlot();
      std::lock_guard<std::recursive_mutex> lock(slot.mutex);
      if (slot.instance) return slot.instance;
      made = std::shared_ptr<T>(new T());
      slot.instance = made;
    }
    if constexpr (requires(T & t) { t.instanceDidLoad(); }) made->instanceDidLoad();
    return made;
  }

  // Drops the instance; the next Instance() makes a new one.
  static void resetInstance() {
    std::shared_ptr<T> old;
    {
      auto& slot = TheSlot();
      std::lock_guard<std::recursive_mutex> lock(slot.mutex);
      old = std::move(slot.instance);
    }
    if constexpr (requires(T & t) { t.instanceWillReset(); })
      if (old) old->instanceWillReset();
  }

  // True while an instance exists (without making one).
  static bool hasInstance() {
    auto& slot = TheSlot();
    std::lock_guard<std::recursive_mutex> lock(slot.mutex);
    return bool(slot.instance);
  }

 protected:
  Singleton() = default;

 private:
  struct Slot {
    std::recursive_mutex mutex;
    std::shared_ptr<T> instance;
    ~Slot() {
      if constexpr (requires(T & t) { t.instanceWillReset(); })
        if (instance) instance->instanceWillReset();
    }
  };
  static Slot& TheSlot() { return Environment::current().state(Group).template get<Slot>(); }
};

}  // namespace platform
