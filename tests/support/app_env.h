#pragma once
// The environment of an application-level test: a run loop on a manual clock, a fresh home
// folder, default settings and device options, and every process-wide singleton reset, so that
// each test starts as a fresh installation.
#include <memory>
#include <string>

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

  // Resets the singletons again (a "relaunch" within one test keeps the home folder).
  static void resetSingletons();

  ManualLoop loop;

 private:
  std::string home_;
};

// The path of a file under tests/.
std::string TestsPath(const std::string& relative);

}  // namespace testing_support
