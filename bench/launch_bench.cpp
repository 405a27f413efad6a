// Launch of the application process to its first pixels in the window, against a bare SDL program
// that opens a window of the same size and presents one frame, both as fresh processes measured
// in the same run from outside: from the start of the process until the X server shows drawn
// pixels in a window of that process (its _NET_WM_PID), found by polling the server. The process
// is then ended; its tear-down is not timed. Needs an X server (DISPLAY; Xvfb will do).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

void Time(benchmark::State& state, const std::vector<std::string>& args) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    state.SkipWithError("no X server (set DISPLAY; Xvfb will do)");
    return;
  }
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
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!shown) {
      state.SkipWithError(("no pixels from " + args[0]).c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  XCloseDisplay(d);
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

void BM_BareSdlProcessFirstFrame(benchmark::State& state) {
  PrepareEnvironment();
  Time(state, {BinDir() + "/bare_sdl_window"});
}
BENCHMARK(BM_BareSdlProcessFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
