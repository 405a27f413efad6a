#pragma once
// Process-wide state (singletons, registries, appearance tables, installed fakes) registers how to
// drop itself, so that one call returns the process to a fresh start: the test set-up between
// tests, and the application when it launches again within one process. Configuration that a
// caller sets on purpose (settings, device options, paths, the transport) is not such state.
#include <functional>

namespace platform {

enum class ResetGroup { Platform, Application };

// Registers `reset` once; returns true so that a namespace-scope constant can register at start:
//   const bool kReset = platform::RegisterReset(ResetGroup::Platform, &Registry::resetAll);
bool RegisterReset(ResetGroup group, std::function<void()> reset);
// Runs the group's resets, the latest registered first.
void ResetGroupState(ResetGroup group);
// The application's state first, then the platform's.
void ResetSharedState();

}  // namespace platform
