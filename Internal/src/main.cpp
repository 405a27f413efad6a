// The application binary: sets up the process as the phone's system would, runs the launch
// sequence, then the main loop (for --run-for seconds, a --script of driver steps, or until
// interrupted or the window is closed). With a display it shows the screen in a desktop window;
// without one, or with --headless, it runs without.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/desktop/desktop_window.h"
#include "Platform/desktop/sdl_audio.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/media/audio_player.h"
#include "Platform/media/audio_session.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Services/AppDelegate.h"
#include "Services/AppEnvironment.h"

namespace {

// SIGINT and SIGTERM reach the main loop through a pipe, so an idle loop sleeps.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] auto n = write(gSignalPipe[1], &c, 1);
}

// The application ends as a phone's does: the delegate hears willTerminate (records saved),
// players stop, the outside services' stand-ins are told, then the loop ends.
void Terminate() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::Application::shared()->terminate();
  platform::AudioPlayer::pauseAll();
  platform::ServiceLog::Instance()->record("application", "willTerminate",
                                           nlohmann::ordered_json::object());
  platform::RunLoop::main().stop();
}

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tavri: %s\n", why);
  std::fprintf(stderr,
               "usage: tavri [--home DIR] [--settings FILE] [--device FILE] [--run-for SECONDS]\n"
               "             [--script FILE] [--screenshots DIR] [--headless] [--scale 1|2]\n"
               "             [--verbose]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AppEnvironmentOptions options;
  std::optional<double> runFor;
  std::optional<std::string> script, screenshots;
  bool headless = false;
  int scale = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)name;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--headless") {
      headless = true;
      continue;
    }
    if (arg == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (arg != "--scale" && arg != "--home" && arg != "--settings" && arg != "--device" &&
        arg != "--run-for" && arg != "--script" && arg != "--screenshots")
      return Usage(("unknown option " + arg).c_str());
    if (!(v = value(arg.c_str()))) return Usage(("missing value for " + arg).c_str());
    if (arg == "--home") options.home = v;
    if (arg == "--settings") options.settingsFile = v;
    if (arg == "--device") options.deviceFile = v;
    if (arg == "--script") script = v;
    if (arg == "--screenshots") screenshots = v;
    if (arg == "--scale") {
      if (*v != "1" && *v != "2") return Usage("--scale takes 1 or 2");
      scale = *v == "1" ? 1 : 2;
    }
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
  auto& loop = platform::RunLoop::main();
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    loop.watchFd(gSignalPipe[0], POLLIN, [](int) {
      char buf[16];
      while (read(gSignalPipe[0], buf, sizeof buf) > 0) {
      }
      Terminate();
    });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
  }

  // The window, when there is a display to show it on.
  std::unique_ptr<platform::DesktopWindow> window;
  if (!headless && platform::DesktopWindow::displayAvailable()) {
    platform::DesktopWindowOptions windowOptions;
    windowOptions.scale = scale;
    std::string why;
    window = platform::DesktopWindow::open(windowOptions, &why);
    if (!window) std::fprintf(stderr, "tavri: no window (%s); running headless\n", why.c_str());
  }
  if (window) window->setCloseHandler(Terminate);
  // The speaker and the microphone of this computer.
  auto session = platform::AudioSession::sharedInstance();
  session->setDeviceOptions(platform::InstallDesktopAudio(session->deviceOptions(), bool(window)));

  auto defaults = platform::UserDefaults::standard();
  defaults->setBool(true, "UIDisableLegacyTextView");
  defaults->synchronize();

  auto delegate = ApplicationMain(nlohmann::json::object());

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
  platform::AudioPlayer::pauseAll();
  platform::UserDefaults::standard()->synchronize();
  window.reset();
  platform::UninstallDesktopAudio();
  platform::DesktopWindow::shutDown();
  return status;
}
