/*
 * Keeps a process-wide list of reset callbacks tagged by group, run newest first, the
 * application's group before the platform's.
 */
#include "Platform/base/shared_state.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<ResetGroup, std::function<void()>>> resets;
};

// Never destroyed: static initialisers register into it, and resets may run at exit.
Registry& TheRegistry() {
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

bool RegisterReset(ResetGroup group, std::function<void()> reset) {
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.resets.emplace_back(group, std::move(reset));
  return true;
}

void ResetGroupState(ResetGroup group) {
  // Matching callbacks are copied under the lock and run after it is released, so a reset that
  // registers another reset cannot deadlock on the non-recursive mutex.
  std::vector<std::function<void()>> run;
  {
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto it = r.resets.rbegin(); it != r.resets.rend(); ++it)
      if (it->first == group) run.push_back(it->second);
  }
  // A reset registered while these run is not part of this pass.
  for (auto& fn : run) fn();
}

void ResetSharedState() {
  ResetGroupState(ResetGroup::Application);
  ResetGroupState(ResetGroup::Platform);
}

}  // namespace platform
