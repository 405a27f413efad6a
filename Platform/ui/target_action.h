#pragma once
// Target-action pairs: a callback plus the identity of its target and action, so that one pair is
// never added twice and can be removed again. Targets are not kept alive by the pair; capture them
// weakly (ActionFor does that).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/base/weak.h"

namespace platform {

struct ActionKey {
  const void* target = nullptr;
  std::string action;
  bool operator==(const ActionKey&) const = default;
};

// An action of `target` that runs only while the target lives: fn(T& target, Sender& sender).
// `target` is a shared_ptr, a weak_ptr or `this` (see BindWeak).
template <typename Sender, typename Target, typename F>
std::function<void(Sender&)> ActionFor(Target&& target, F fn) {
  return BindWeak(std::forward<Target>(target),
                  [fn = std::move(fn)](auto* t, Sender& sender) { fn(*t, sender); });
}

// An ordered list of target-actions; each key at most once (adding again keeps the first place).
template <typename Sender>
class TargetActionList {
 public:
  struct Entry {
    ActionKey key;
    std::function<void(Sender&)> fn;
    unsigned events = 0;
  };
  // Returns false when the key was already there (its events are merged in).
  bool add(ActionKey key, std::function<void(Sender&)> fn, unsigned events = ~0u) {
    for (auto& e : entries_)
      if (e.key == key) {
        e.events |= events;
        return false;
      }
    entries_.push_back({std::move(key), std::move(fn), events});
    return true;
  }
  // Removes the pairs of `target` (all of them when `action` is empty) for `events`.
  void remove(const void* target, const std::string& action, unsigned events = ~0u) {
    for (auto& e : entries_)
      if ((target == nullptr || e.key.target == target) &&
          (action.empty() || e.key.action == action))
        e.events &= ~events;
    std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
  }
  // Runs, in the order added, the actions registered for any of `events`.
  void send(Sender& sender, unsigned events) const {
    auto copy = entries_;
    for (auto& e : copy)
      if ((e.events & events) && e.fn) e.fn(sender);
  }
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace platform
