#pragma once
// The application context: owns the application's singletons (platform::Singleton<T> with the
// application group, and the application's other process-wide state) for its lifetime. The
// application's main and each test build one; destroying it drops them all, before the
// environment's platform state and its run loop. ResetApplicationSingletons() drops them
// within the current context (a relaunch within one process).
#include "Platform/base/context.h"

class AppContext {
 public:
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

 private:
  platform::Environment& environment_;
  platform::StateStore store_;
  platform::StateStore* previous_ = nullptr;
};

void ResetApplicationSingletons();
