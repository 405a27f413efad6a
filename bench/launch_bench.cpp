// Launch of the application process to its first pixels in the window, against a bare SDL program
// that opens a window of the same size and presents one frame, both as fresh processes measured
// in the same run from outside: from the start of the process until the X server shows drawn
// pixels in a window of that process (its _NET_WM_PID), found by polling the server. The process
// is then ended; its tear-down is not timed. Needs an X server (DISPLAY; Xvfb will do).
// Counter rss_mb: the process's resident memory once it has settled after its first pixels; its
// peer is the application run headless, settled after its launch (BM_AppHeadlessMemory), and
// between them the window on SDL's offscreen driver (BM_AppOffscreenWindowMemory).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// After the standard headers: Xlib defines names that clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

void PrepareEnvironment() {
  // No sound hardware is needed to show a frame.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A viewable top-level window of the process, or 0.
Window WindowOf(Display* d, pid_t pid) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data && n == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      XWindowAttributes attrs;
      if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
        found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// True once the window's middle row holds a pixel that is not black (a new window is black).
bool HasPixels(Display* d, Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(d, w, &attrs) || attrs.width < 1 || attrs.height < 1) return false;
  XImage* row = XGetImage(d, w, 0, attrs.height / 2, static_cast<unsigned>(attrs.width), 1,
                          AllPlanes, ZPixmap);
  if (!row) return false;
  bool drawn = false;
  for (int x = 0; x < attrs.width && !drawn; ++x) drawn = (XGetPixel(row, x, 0) & 0xffffff) != 0;
  XDestroyImage(row);
  return drawn;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The resident memory of `pid` in MB (VmRSS), or -1 when it is gone.
double ResidentMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// The resident memory once it has stayed within 0.1 MB for 300 ms (at most 5 s of waiting).
double SettledResidentMB(pid_t pid) {
  double last = ResidentMB(pid);
  auto since = std::chrono::steady_clock::now();
  const auto start = since;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    usleep(20000);
    const double now = ResidentMB(pid);
    if (now < 0) return last;
    if (std::abs(now - last) > 0.1) {
      last = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300)) {
      return now;
    }
  }
  return last;
}

// The X server, tried for a while: a server busy with the processes just ended may turn a new
// connection away. Null when there is none.
Display* OpenDisplay() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Display* d = XOpenDisplay(nullptr)) return d;
    if (!std::getenv("DISPLAY")) break;
    usleep(20000);
  }
  return nullptr;
}

// Ends a benchmark that failed: its loop still runs out, so that every repetition reports the
// same number of iterations (the library's statistics over repetitions insist on it).
void Fail(benchmark::State& state, const std::string& why) {
  state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
}

void Time(benchmark::State& state, const std::vector<std::string>& args) {
  double rss = 0;
  Display* d = OpenDisplay();
  if (!d) return Fail(state, "no X server (set DISPLAY; Xvfb will do)");
  XSetErrorHandler(IgnoreXErrors);  // windows come and go while they are looked at
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(args);
    if (pid < 0) {
      state.SkipWithError(("cannot run " + args[0]).c_str());
      break;
    }
    bool shown = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      if (Window w = WindowOf(d, pid); w && HasPixels(d, w)) {
        shown = true;
        break;
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      usleep(500);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (shown) rss = std::max(rss, SettledResidentMB(pid));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!shown) {
      state.SkipWithError(("no pixels from " + args[0]).c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  XCloseDisplay(d);
  state.counters["rss_mb"] = rss;
}

void BM_AppProcessToFirstFrame(benchmark::State& state) {
  PrepareEnvironment();
  const fs::path dir = fs::temp_directory_path() / ("tavri-launch-" + std::to_string(getpid()));
  fs::create_directories(dir / "home");
  Time(state, {BinDir() + "/tavri", "--home", (dir / "home").string()});
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_AppProcessToFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The resident memory of the application launched with `args` after `home`, settled, with
// `driver` as SDL's video driver (none: the environment's).
void SettledMemory(benchmark::State& state, const char* name, const std::vector<std::string>& args,
                   const char* driver) {
  PrepareEnvironment();
  const fs::path dir =
      fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
  fs::create_directories(dir / "home");
  if (driver) setenv("SDL_VIDEODRIVER", driver, 1);
  std::vector<std::string> command = {BinDir() + "/tavri", "--home", (dir / "home").string()};
  command.insert(command.end(), args.begin(), args.end());
  double rss = 0;
  for (auto _ : state) {
    const pid_t pid = Spawn(command);
    if (pid < 0) {
      state.SkipWithError("cannot run tavri");
      break;
    }
    usleep(100000);
    rss = std::max(rss, SettledResidentMB(pid));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (driver) unsetenv("SDL_VIDEODRIVER");
  state.counters["rss_mb"] = rss;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The peer of the window's memory: the same launch without a window, settled.
void BM_AppHeadlessMemory(benchmark::State& state) {
  SettledMemory(state, "tavri-headless", {"--headless"}, nullptr);
}
BENCHMARK(BM_AppHeadlessMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// Between the two: the window on SDL's offscreen driver, which draws the same frames into a
// framebuffer of the same size in memory without a display server. Window minus this is what
// the display connection costs; this minus headless is what drawing frames costs (the text
// stack, the framebuffer).
void BM_AppOffscreenWindowMemory(benchmark::State& state) {
  SettledMemory(state, "tavri-offscreen", {}, "offscreen");
}
BENCHMARK(BM_AppOffscreenWindowMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BareSdlProcessFirstFrame(benchmark::State& state) {
  PrepareEnvironment();
  Time(state, {BinDir() + "/bare_sdl_window"});
}
BENCHMARK(BM_BareSdlProcessFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
