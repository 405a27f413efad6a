// The application binary: sets up the process as the phone's system would, runs the launch
// sequence, then the main loop (for --run-for seconds, a --script of driver steps, or until
// interrupted).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/ui/driver.h"
#include "Services/AppDelegate.h"
#include "Services/AppEnvironment.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnSignal(int) { gInterrupted = 1; }

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tavri: %s\n", why);
  std::fprintf(stderr,
               "usage: tavri [--home DIR] [--settings FILE] [--device FILE] [--run-for SECONDS]\n"
               "             [--script FILE] [--screenshots DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AppEnvironmentOptions options;
  std::optional<double> runFor;
  std::optional<std::string> script, screenshots;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)name;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg != "--home" && arg != "--settings" && arg != "--device" && arg != "--run-for" &&
        arg != "--script" && arg != "--screenshots")
      return Usage(("unknown option " + arg).c_str());
    if (!(v = value(arg.c_str()))) return Usage(("missing value for " + arg).c_str());
    if (arg == "--home") options.home = v;
    if (arg == "--settings") options.settingsFile = v;
    if (arg == "--device") options.deviceFile = v;
    if (arg == "--script") script = v;
    if (arg == "--screenshots") screenshots = v;
    if (arg == "--run-for") {
      runFor = platform::ParseDouble(*v);
      if (!runFor || *runFor < 0) return Usage("--run-for takes a number of seconds");
    }
  }

  std::string error;
  if (!AppEnvironment::configure(options, &error)) {
    std::fprintf(stderr, "tavri: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  auto defaults = platform::UserDefaults::standard();
  defaults->setBool(true, "UIDisableLegacyTextView");
  defaults->synchronize();

  auto& loop = platform::RunLoop::main();
  auto delegate = ApplicationMain(nlohmann::json::object());

  // Interruption is noticed on the loop's own thread.
  auto watch = platform::Timer::schedule(0.1, true, [&loop] {
    if (gInterrupted) loop.stop();
  });
  if (runFor) {
    platform::Timer::schedule(*runFor, false, [&loop] { loop.stop(); });
  }
  int status = 0;
  if (script) {
    // The script runs once the launch has settled; it spins the loop itself while it waits.
    loop.post([&] {
      status = platform::RunScriptFile(*script, screenshots.value_or("."));
      loop.stop();
    });
  }
  loop.run();
  watch->invalidate();
  platform::UserDefaults::standard()->synchronize();
  return status;
}
