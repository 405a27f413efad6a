#pragma once
// The process's state lives in an environment, not in statics. An Environment owns the main run
// loop and its clock, the configuration a caller sets (paths, settings, device options, the
// transport) and the platform's state (the stand-in services, the UI registries, appearance
// tables, installed fakes); an application context (a StateStore attached to it) owns the
// application's singletons. The application's main and every test fixture build one and destroy
// it before they return, in this order: the application's state, the platform's state, the
// configuration, then the loop. Nothing outlives the loop, and nothing leaks from one
// environment to the next.
//
// Process-wide state reaches its environment through a type of its own:
//   namespace { struct Registry { std::mutex mutex; std::map<...> entries; }; }
//   auto& r = platform::PlatformState<Registry>();   // made on first use in this environment
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

class Clock;
class RunLoop;

enum class ResetGroup { Platform, Application };

// Objects made on first use, one per type, destroyed newest first by clear() or the destructor.
class StateStore {
 public:
  StateStore() = default;
  ~StateStore() { clear(); }
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  template <typename T>
  T& get() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = index_.find(Key<T>());
    if (it != index_.end()) return *static_cast<T*>(it->second);
    auto made = std::make_shared<T>();
    entries_.push_back(made);
    index_.emplace(Key<T>(), made.get());
    return *made;
  }
  // Destroys every object, the newest first; what their destructors make meanwhile goes too.
  void clear();
  bool empty() const;

 private:
  template <typename T>
  static const void* Key() {
    static const char key = 0;
    return &key;
  }
  mutable std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<void>> entries_;
  std::unordered_map<const void*, void*> index_;
};

class Environment {
 public:
  // Becomes the current environment (until it is destroyed) with a new main loop on `clock`
  // (a real clock when none); the calling thread is the main thread.
  explicit Environment(std::shared_ptr<Clock> clock = nullptr);
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // The current environment. A process that builds none gets one on first use that is never
  // destroyed (small tools and tests that need no isolation).
  static Environment& current();
  static Environment* currentOrNull();

  RunLoop& loop();
  // Replaces the main loop (a test switching clocks); the calling thread becomes main.
  void replaceLoop(std::shared_ptr<Clock> clock);
  bool isMainThread() const;

  StateStore& state(ResetGroup group);
  StateStore& configuration() { return configuration_; }
  // Attaches the application context's store, answering the one it replaces; null detaches it
  // (application state then lives in a store of the environment's own).
  StateStore* attachApplication(StateStore* store);
  // Drops the application's and the platform's state, keeping the configuration and the loop
  // (a relaunch within one process).
  void resetState();

 private:
  Environment* previous_ = nullptr;
  std::mutex loopMutex_;
  std::unique_ptr<RunLoop> loop_;
  std::atomic<std::thread::id> mainThread_;
  StateStore configuration_;
  StateStore platform_;
  StateStore applicationFallback_;
  std::atomic<StateStore*> application_{nullptr};
};

template <typename T>
T& PlatformState() {
  return Environment::current().state(ResetGroup::Platform).get<T>();
}
template <typename T>
T& AppContextState() {
  return Environment::current().state(ResetGroup::Application).get<T>();
}
template <typename T>
T& ConfigurationState() {
  return Environment::current().configuration().get<T>();
}

// A value of type V in the current environment, told apart from other values of its type by Tag
// (a local struct of the accessor: `struct Tag; return PlatformValue<Tag, std::vector<int>>();`).
template <typename Tag, typename V>
struct HeldValue {
  V value{};
};
template <typename Tag, typename V>
V& PlatformValue() {
  return PlatformState<HeldValue<Tag, V>>().value;
}
template <typename Tag, typename V>
V& ConfigurationValue() {
  return ConfigurationState<HeldValue<Tag, V>>().value;
}
template <typename Tag, typename V>
V& AppContextValue() {
  return AppContextState<HeldValue<Tag, V>>().value;
}

}  // namespace platform
