#pragma once
// The environment of an application-level test: a fresh environment with its run loop on a
// manual clock, an application context, a fresh home folder, default settings and device
// options, so that each test starts as a fresh installation.
#include <memory>
#include <string>

#include "AppSingletons.h"
#include "support/manual_loop.h"

namespace testing_support {

class AppEnv {
 public:
  // `wallStart`: the wall-clock time the manual clock starts at.
  explicit AppEnv(double wallStart = 1.7e9);
  ~AppEnv();
  AppEnv(const AppEnv&) = delete;
  AppEnv& operator=(const AppEnv&) = delete;

  const std::string& home() const { return home_; }
  std::string documents(const std::string& name = "") const;
  void runFor(double seconds) { loop.runFor(seconds); }
  platform::ManualClock& clock() { return *loop.clock; }

  // Drops the process-wide state again (a "relaunch" within one test keeps the home folder and
  // the configuration).
  static void resetSingletons();

  ManualLoop loop;
  AppContext application;

 private:
  std::string home_;
};

// The path of a file under tests/.
std::string TestsPath(const std::string& relative);

}  // namespace testing_support
