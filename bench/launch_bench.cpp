// Launch of the application process to its first frame in the window, against a bare SDL program
// that opens a window of the same size and presents one frame, both as fresh processes measured in
// the same run (start to exit). The application runs a script that waits a moment once the launch
// has settled (its first frame is drawn while the script waits) and then ends; the script's wait
// is reported and included. Target: the application within twice the bare program's time.
// Without a display, SDL's offscreen driver stands in.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kScriptWait = 0.01;

std::string BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

void PrepareEnvironment() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // No sound hardware is needed to show a frame.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Runs the program to its end; false when it could not start or failed.
bool Run(const std::vector<std::string>& args) {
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
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Time(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!Run(args)) {
      state.SkipWithError(("cannot run " + args[0]).c_str());
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_AppProcessToFirstFrame(benchmark::State& state) {
  PrepareEnvironment();
  const fs::path dir = fs::temp_directory_path() / ("tavri-launch-" + std::to_string(getpid()));
  fs::create_directories(dir / "home");
  const std::string script = (dir / "script.txt").string();
  std::ofstream(script) << "wait " << kScriptWait << "\n";
  Time(state, {BinDir() + "/tavri", "--home", (dir / "home").string(), "--script", script,
               "--screenshots", dir.string()});
  state.counters["script_wait_ms"] = kScriptWait * 1000;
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
