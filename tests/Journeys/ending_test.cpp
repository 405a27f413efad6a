// Every way the application binary ends, while something is under way: it ends as a phone's
// application does (the application hears it terminates, players stop, screens go, then the run
// loop) and exits 0, with nothing for the sanitizers to report. The installation is made once by
// the first-run journey and copied for each run of the binary against the seeded local service.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/journeys.h"
#include "support/spawn.h"

namespace testing_support {
// x_close_button.cpp
bool PressCloseButtons(const std::string& display);
bool DestroyApplicationWindows(const std::string& display);
bool KillApplicationClients(const std::string& display);
}  // namespace testing_support

namespace fs = std::filesystem;
using testing_support::JourneyWorld;
using testing_support::SpawnQuiet;

namespace {

enum class End {
  ScriptEnd,
  RunFor,
  Window,
  WindowDestroyed,
  ClientKilled,
  ServerEnds,
  Term,
  TermThenInt,  // Ctrl-C pressed again and again while a SIGTERM's end is under way
  Int,
  Hup
};

struct Way {
  const char* name;
  End end;
  const char* steps;   // reaches the state under way
  bool fresh = false;  // a first launch instead of the installation on its home map
};

// On the home map: play-all, a recording, the like meter, an upload. On a first launch: the
// tutorial, its voice playing. (A recording lasts at most 15 s and the like meter 5 s: the short
// waits leave each well under way when the end comes.)
#define HOME "wait-for id:home.playAll 30\nwait 1\n"
const char kPlayAll[] =
    HOME "tap id:home.playAll\nwait-for id:card.photo 20\ntap id:home.playAll\n";
const char kRecording[] = HOME "tap id:home.post\nwait-for id:record.hud\nwait 1\n";
const char kLikeMeter[] = HOME
    "tap id:home.playAll\nwait-for id:card.photo 20\ntap id:card.photo\n"
    "wait-for id:detail.like 20\ntap id:detail.like\nwait-for id:like.checker\nwait 1\n";
const char kUpload[] = HOME
    "tap id:home.post\nwait-for id:record.hud\nwait 2\ntap id:record.hud\n"
    "wait-for id:record.done 10\ntap id:record.done\nwait-for id:share.skip\ntap id:share.skip\n";
#undef HOME
const char kTutorial[] = "wait-for id:tutorialPicture 20\nwait 1\n";

const Way kWays[] = {
    {"ScriptEndAfterPlayAll", End::ScriptEnd, kPlayAll},
    {"ScriptEndWithAnUploadInFlight", End::ScriptEnd, kUpload},
    {"RunForWhileRecording", End::RunFor, kRecording},
    {"WindowCloseOnTheTutorial", End::Window, kTutorial, true},
    {"WindowCloseAfterPlayAll", End::Window, kPlayAll},
    {"WindowCloseWhileRecording", End::Window, kRecording},
    {"WindowCloseWithAnUploadInFlight", End::Window, kUpload},
    {"WindowDestroyedByAnotherClientAfterPlayAll", End::WindowDestroyed, kPlayAll},
    {"ConnectionKilledByAnotherClientAfterPlayAll", End::ClientKilled, kPlayAll},
    {"DisplayServerEndsWhileRecording", End::ServerEnds, kRecording},
    {"SigtermOnTheTutorial", End::Term, kTutorial, true},
    {"SigtermWhileTheLikeMeterRuns", End::Term, kLikeMeter},
    {"SigtermWithAnUploadInFlight", End::Term, kUpload},
    {"SigintWhileASigtermEndsTheRecording", End::TermThenInt, kRecording},
    {"SigintAfterPlayAll", End::Int, kPlayAll},
    {"SigintWhileRecording", End::Int, kRecording},
    {"SighupWhilePlayingAll", End::Hup, kPlayAll},
};

// The rows whose end comes through the window, on a display of their own.
bool Windowed(End end) {
  return end == End::Window || end == End::WindowDestroyed || end == End::ClientKilled ||
         end == End::ServerEnds;
}

// A virtual X server for the window-close rows, and the close button a desktop offers: the
// WM_DELETE_WINDOW message a window manager sends to the window whose close button is pressed.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int n = 90 + getpid() % 50; n < 190 && pid_ < 0; ++n) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      name_ = ":" + std::to_string(n);
      pid_ = SpawnQuiet({"Xvfb", name_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                        "/dev/null");
      if (pid_ < 0) return;
      for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~VirtualDisplay() { stop(); }
  // Ends the server, as a desktop session's end does.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  bool running() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

  // Presses the close button of every window shown.
  bool pressCloseButtons() const { return testing_support::PressCloseButtons(name_); }
  // Destroys every window shown from another client, without asking.
  bool destroyWindows() const { return testing_support::DestroyApplicationWindows(name_); }
  // Ends the connection of every client that shows a window.
  bool killClients() const { return testing_support::KillApplicationClients(name_); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the binary until it ends (at most `limit` seconds), delivering the end `way` asks for
// once the script has written ready.png. Answers the exit status, or -1 when it had to be killed.
int RunBinary(const Way& way, const std::string& home, const std::string& device,
              const std::string& settings, const std::string& shots, const std::string& errors,
              VirtualDisplay* display, std::string* note) {
  const std::string script = home + "/ending.txt";
  {
    std::ofstream out(script);
    out << way.steps << "screenshot ready.png\n";
    // Waiting for what never comes: the end must not wait for the step to give up.
    if (way.end != End::ScriptEnd) out << "wait-for id:nothing.here 120\n";
  }
  std::vector<std::string> args = {TAVRI_APP_BIN, "--home",        home,   "--settings",
                                   settings,      "--device",      device, "--script",
                                   script,        "--screenshots", shots};
  const bool windowed = Windowed(way.end);
  if (!windowed) args.push_back("--headless");
  // The run ends 14 s after the launch: the state is reached well before, and a recording begun
  // since is still under way (it stops by itself at 15 s).
  if (way.end == End::RunFor) {
    args.push_back("--run-for");
    args.push_back("14");
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("SDL_VIDEODRIVER=", 0) != 0 && var.rfind("DISPLAY=", 0) != 0 &&
        var.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(var);
  }
  if (display) env.push_back("DISPLAY=" + display->name());
  const pid_t pid = SpawnQuiet(args, errors, &env);
  if (pid < 0) {
    *note = "cannot start the binary";
    return -1;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  bool signalled = way.end == End::ScriptEnd || way.end == End::RunFor;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (!signalled && fs::exists(shots + "/ready.png")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (way.end == End::Window) {
        if (!display->pressCloseButtons()) *note = "no window to close";
      } else if (way.end == End::WindowDestroyed) {
        if (!display->destroyWindows()) *note = "no window to destroy";
      } else if (way.end == End::ClientKilled) {
        if (!display->killClients()) *note = "no window's client to kill";
      } else if (way.end == End::ServerEnds) {
        display->stop();
      } else if (way.end == End::TermThenInt) {
        kill(pid, SIGTERM);
      } else {
        kill(pid, way.end == End::Term ? SIGTERM : way.end == End::Hup ? SIGHUP : SIGINT);
      }
      signalled = true;
    }
    if (elapsed() > 180) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      *note = "still running after 180 s";
      return -1;
    }
    if (signalled && way.end == End::TermThenInt) {
      kill(pid, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!fs::exists(shots + "/ready.png") && note->empty())
    *note = "the script did not reach its state";
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// What one run of the binary came to.
struct RunOutcome {
  bool skipped = false;  // no Xvfb to show the window on
  int status = -1;
  std::string note, errors;
};

// The binary's runs are processes of their own, each with its own installation (and display):
// they run side by side, all started once the first-run journey has made the installation.
class Ending : public ::testing::TestWithParam<Way> {
 protected:
  static void SetUpTestSuite() {
    world = new JourneyWorld();
    world->compareGoldens = false;
    auto started = world->start();
    ASSERT_TRUE(started);
    auto firstRun = testing_support::JourneyFirstRun(*world);
    ASSERT_TRUE(firstRun);
    ASSERT_FALSE(world->homeA.empty());
    // The rows this run of the program takes (a filter may leave some out).
    std::set<std::string> wanted;
    const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int i = 0; suite && i < suite->total_test_count(); ++i)
      if (suite->GetTestInfo(i)->should_run()) wanted.insert(suite->GetTestInfo(i)->name());
    for (const Way& way : kWays) {
      const std::string name = way.name;
      if (wanted.count("ExitsCleanly/" + name) == 0) continue;
      runs->emplace(name, Start(way));
    }
  }
  static void TearDownTestSuite() {
    for (auto& [name, run] : *runs) run.wait();
    runs->clear();
    delete world;
    world = nullptr;
  }

  static std::shared_future<RunOutcome> Start(const Way& way) {
    const std::string home = world->newHome(std::string("ending-") + way.name);
    if (!way.fresh)
      fs::copy(world->homeA, home,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string device = world->deviceFile(home);
    const std::string shots = home + "/shots";
    fs::create_directories(shots);
    // Displays are found one after another: two at once could take the same number.
    std::shared_ptr<VirtualDisplay> display;
    if (Windowed(way.end)) {
      display = std::make_shared<VirtualDisplay>();
      if (!display->running()) {
        std::promise<RunOutcome> none;
        RunOutcome skipped;
        skipped.skipped = true;
        none.set_value(skipped);
        return none.get_future().share();
      }
    }
    const std::string settings = world->service().settingsPath();
    return std::async(std::launch::async,
                      [way, home, device, settings, shots, display] {
                        RunOutcome out;
                        const std::string errors = home + "/stderr.txt";
                        out.status = RunBinary(way, home, device, settings, shots, errors,
                                               display.get(), &out.note);
                        out.errors = ReadAll(errors);
                        return out;
                      })
        .share();
  }

  static JourneyWorld* world;
  static std::unique_ptr<std::map<std::string, std::shared_future<RunOutcome>>> runs;
};

JourneyWorld* Ending::world = nullptr;
std::unique_ptr<std::map<std::string, std::shared_future<RunOutcome>>> Ending::runs =
    std::make_unique<std::map<std::string, std::shared_future<RunOutcome>>>();

TEST_P(Ending, ExitsCleanly) {
  const Way& way = GetParam();
  auto run = runs->find(way.name);
  ASSERT_NE(run, runs->end());
  const RunOutcome& out = run->second.get();
  if (out.skipped) GTEST_SKIP() << "no Xvfb to show the window on";
  const std::string& err = out.errors;
  EXPECT_EQ(out.status, 0) << out.note << "\n" << err;
  EXPECT_TRUE(out.note.empty()) << out.note << "\n" << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Ways, Ending, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
