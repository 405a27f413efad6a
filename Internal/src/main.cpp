// The application binary: sets up the process as the phone's system would, runs the launch
// sequence, then the main loop (for --run-for seconds, a --script of driver steps, or until
// interrupted or the window is closed). With a display it shows the screen in a desktop window;
// without one, or with --headless, it runs without.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "AppSingletons.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Platform/base/context.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"
#include "Platform/desktop/desktop_window.h"
#include "Platform/desktop/sdl_audio.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/home_lock.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/system_text.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/text.h"
#include "Platform/media/audio_player.h"
#include "Platform/media/audio_session.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Services/AppDelegate.h"
#include "Services/AppEnvironment.h"
#include "Voice/VoiceFile.h"

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal it was started from closed) reach the main loop through
// a pipe, so an idle loop sleeps and the handler does nothing but write a byte. (The handler can
// reach nothing else: allow-listed.)
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] auto n = write(gSignalPipe[1], &c, 1);
}

// The application ends as a phone's does, whatever ends it (a closed window, the end of the
// script or of --run-for, SIGINT, SIGTERM or SIGHUP): the delegate hears willTerminate (records
// saved), players stop, the outside services' stand-ins are told, and the loop stops. The screens
// go with the application context, then the platform's state, and the loop last.
class Ending {
 public:
  void terminate() {
    if (done_) return;
    done_ = true;
    platform::Application::shared()->terminate();
    platform::AudioPlayer::pauseAll();
    platform::ServiceLog::Instance()->record("application", "willTerminate",
                                             nlohmann::ordered_json::object());
    platform::RunLoop::main().stop();
  }

 private:
  bool done_ = false;
};

// Catches the ending signals from the moment the application takes its home until the process's
// state is gone: each one only writes a byte into a pipe. While the loop runs, it reads the pipe
// and ends the application (`watch`); once the end is under way (the background work it waits for,
// the state going), a further Ctrl-C or SIGTERM lands in the pipe unread instead of killing the
// process halfway through. A hang-up that the process was started to ignore (nohup) stays ignored.
class EndingSignals {
 public:
  EndingSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (Watched& w : watched_) {
      if (sigaction(w.signal, nullptr, &w.old) != 0) continue;
      if (w.signal == SIGHUP && w.old.sa_handler == SIG_IGN) continue;
      w.installed = sigaction(w.signal, &action, nullptr) == 0;
    }
    installed_ = true;
  }
  // The state is gone and the process is about to exit: a signal from here on is ignored (the
  // leak check of a sanitized build still runs after main). The pipe stays open until the exit,
  // so that a handler already under way never writes into a descriptor reused since.
  ~EndingSignals() {
    if (!installed_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (Watched& w : watched_)
      if (w.installed) sigaction(w.signal, &ignore, nullptr);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Routes the signals into the loop until the returned watch goes.
  class Watch {
   public:
    Watch(platform::RunLoop& loop, bool active, std::function<void()> onSignal)
        : loop_(loop), active_(active) {
      if (!active_) return;
      loop_.watchFd(gSignalPipe[0], POLLIN, [onSignal = std::move(onSignal)](int) {
        char buf[16];
        while (read(gSignalPipe[0], buf, sizeof buf) > 0) {
        }
        onSignal();
      });
    }
    ~Watch() {
      if (active_) loop_.unwatchFd(gSignalPipe[0]);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    platform::RunLoop& loop_;
    bool active_;
  };
  Watch watch(platform::RunLoop& loop, std::function<void()> onSignal) {
    return Watch(loop, installed_, std::move(onSignal));
  }

 private:
  struct Watched {
    int signal;
    struct sigaction old {};
    bool installed = false;
  };
  bool installed_ = false;
  Watched watched_[3] = {{SIGINT}, {SIGTERM}, {SIGHUP}};
};

constexpr const char* kUsage =
    "usage: tavri [--home DIR] [--settings FILE] [--device FILE] [--run-for SECONDS]\n"
    "             [--script FILE] [--screenshots DIR] [--headless] [--scale 1|2]\n"
    "             [--verbose]\n";

// A wrong command line: why, and the usage, on standard error; status 2.
int Usage(const char* why) {
  std::fprintf(stderr, "tavri: %s\n%s", why, kUsage);
  return 2;
}

// Asked for: the usage and what each option does, on standard output; status 0.
int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "  --home DIR          the application's home folder (default $XDG_DATA_HOME/tavri,\n"
      "                      else ~/.local/share/tavri)\n"
      "  --settings FILE     the deployment settings (JSON)\n"
      "  --device FILE       the device options (JSON): languages, location, microphone, ...\n"
      "  --run-for SECONDS   ends the application cleanly after that many seconds\n"
      "  --script FILE       drives the screens, one step a line\n"
      "  --screenshots DIR   where the script's screenshots go (default: here)\n"
      "  --headless          no window even when a display exists\n"
      "  --scale 1|2         pixels per point of the window\n"
      "  --verbose           the console lines on standard error too\n"
      "  --help, -h          this text\n",
      stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// What the first frame shows and needs no window for is readied on other threads while the
// window opens: the picture of the tutorial's first page (the storyboard's first screen, built at
// every launch) is decoded, and the fonts of the status bar and of the screen's title are matched
// and opened. The launch then takes them where it would have made them.
void PrepareFirstFrame(int scale) {
  platform::Image::preloadNamed({SceneTutorial::PictureNames().front()});
  platform::PrepareTextDrawing(
      {{"0123456789:", platform::Font::boldSystemFont(12)},
       {"TAVRI", platform::Font::systemFont(12)},
       {platform::LocalizedString("Tutorial"), platform::Font::boldSystemFont(17)}},
      scale == 1 ? 1 : 2);
}

// `homeLock` takes the lock on the home, and `endingSignals` the ending signals once the home is
// taken: the caller holds both until the process's state is gone.
int RunApplication(const AppEnvironmentOptions& options, std::optional<double> runFor,
                   const std::optional<std::string>& script,
                   const std::optional<std::string>& screenshots, bool headless, int scale,
                   std::unique_ptr<platform::HomeLock>& homeLock,
                   std::unique_ptr<EndingSignals>& endingSignals) {
  AppContext application;
  std::string error;
  if (!AppEnvironment::configure(options, &error)) {
    std::fprintf(stderr, "tavri: %s\n", error.c_str());
    return 1;
  }
  // One process to a home: a second launch on it says so and ends, leaving the first as it is.
  platform::HomeLock::Failure lockFailure = platform::HomeLock::Failure::None;
  homeLock =
      platform::HomeLock::acquire(platform::Paths::current()->library(), &lockFailure, &error);
  if (!homeLock) {
    std::fprintf(stderr, "tavri: home folder %s: %s\n", platform::Paths::current()->home().c_str(),
                 error.c_str());
    if (lockFailure == platform::HomeLock::Failure::HeldByAnother && !headless)
      platform::DesktopWindow::showMessage("TAVRI", platform::SystemText("TAVRI is already open."));
    return 1;
  }
  // Only this process writes in the home now: the temporary files of a write that an earlier
  // run did not finish (it was killed, or the power went) hold old copies of the record and the
  // preferences, password and session included, or a voice being saved, and go.
  for (const std::string& folder :
       {platform::Paths::current()->documents(), platform::Paths::current()->preferences(),
        VoiceFile::voicesFolder()}) {
    for (const std::string& name : platform::RemoveLeftoverTemporaryFiles(folder))
      platform::Log("Removed " + name + ", left in " + folder + " by an unfinished write");
  }
  auto& loop = platform::RunLoop::main();
  Ending ending;
  endingSignals = std::make_unique<EndingSignals>();
  auto signals = endingSignals->watch(loop, [&ending] { ending.terminate(); });

  // The window, when there is a display to show it on.
  std::unique_ptr<platform::DesktopWindow> window;
  if (!headless && platform::DesktopWindow::displayAvailable()) {
    std::string why;
    // The display first, while the process has no other thread (setting it up may fork a helper
    // process, and a child forked while another thread holds a lock can hang on it); then the
    // first frame's pictures and fonts are readied on other threads while the window opens and
    // the application launches.
    if (platform::DesktopWindow::startVideo(&why)) PrepareFirstFrame(scale);
    platform::DesktopWindowOptions windowOptions;
    windowOptions.scale = scale;
    window = platform::DesktopWindow::open(windowOptions, &why);
    if (!window) std::fprintf(stderr, "tavri: no window (%s); running headless\n", why.c_str());
  }
  if (window) window->setCloseHandler([&ending] { ending.terminate(); });
  // The speaker and the microphone of this computer.
  auto session = platform::AudioSession::sharedInstance();
  session->setDeviceOptions(platform::InstallDesktopAudio(session->deviceOptions(), bool(window)));
  session.reset();

  auto defaults = platform::UserDefaults::standard();
  defaults->setBool(true, "UIDisableLegacyTextView");
  defaults->synchronize();
  defaults.reset();

  auto delegate = ApplicationMain(nlohmann::json::object());
  // The launch has taken what was decoded for it.
  platform::Image::endPreloading();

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
  ending.terminate();
  delegate.reset();
  platform::UserDefaults::standard()->synchronize();
  window.reset();
  platform::UninstallDesktopAudio();
  return status;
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
    if (arg == "--help" || arg == "-h") return Help();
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
      if (!runFor || !std::isfinite(*runFor) || *runFor < 0)
        return Usage("--run-for takes a number of seconds");
    }
  }
  // Only a script takes screenshots: without one the folder would be ignored without a word.
  if (screenshots && !script) return Usage("--screenshots goes with --script");

  // The process's state: built here and gone, in a defined order, before main returns; SDL
  // (the window's and the speaker's library) is shut down after everything that used it. The
  // home stays locked until the end of the process: the screens and the work that goes with the
  // application's state may still write in it while they go; and a second Ctrl-C or SIGTERM
  // while they go is caught, not let kill the process.
  int status = 0;
  std::unique_ptr<platform::HomeLock> homeLock;
  std::unique_ptr<EndingSignals> endingSignals;
  {
    platform::Environment environment;
    status = RunApplication(options, runFor, script, screenshots, headless, scale, homeLock,
                            endingSignals);
  }
  platform::DesktopWindow::shutDown();
  if (platform::LeftWorkStillRunning() > 0) {
    // Work the end did not wait for (a transfer to a peer that does not answer) still runs on
    // its own thread: the process ends here, all it keeps written, before the process-wide state
    // that work may still reach goes.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
