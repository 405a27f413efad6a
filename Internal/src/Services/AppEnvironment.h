#pragma once
// The process set-up that a phone's system would do before the application starts: the home
// folder, the deployment settings, the device options, and the platform services wired to them.
#include <optional>
#include <string>

struct AppEnvironmentOptions {
  std::optional<std::string> home;
  std::optional<std::string> settingsFile;
  std::optional<std::string> deviceFile;
  // The console lines on standard error too (they always go to <home>/Library/Logs/console.log).
  bool verbose = false;
};

namespace AppEnvironment {
// Loads everything and wires the platform layer. False with a message when a file named on the
// command line cannot be read or the home folder cannot be made.
bool configure(const AppEnvironmentOptions& options, std::string* error);
// Wires the platform layer to the current settings and device options (also used by tests).
void applyCurrent();
}  // namespace AppEnvironment
