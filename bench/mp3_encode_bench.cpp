// Encoding a 15-second recording to MP3 (LameWrapper) against the `lame` command-line encoder on
// the same samples with the same settings (22050 Hz mono input, scale 9.54, default variable bit
// rate), both timed as wall time in the same run. The command's time includes starting it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Platform/foundation/paths.h"
#include "Platform/media/caf_writer.h"
#include "Voice/LameWrapper.h"

extern char** environ;

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 15.0;

// A home folder holding Documents/MySound.caf (what the recording HUD writes) and the same left
// channel as raw 16-bit samples for the command.
struct Fixture {
  std::string home;
  std::string raw;
  std::string cliOut;
  bool ok = false;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavri-mp3-bench-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    platform::Paths::setCurrentHome(home);
    if (!platform::Paths::current()->prepare()) return;
    raw = home + "/left.raw";
    cliOut = home + "/cli.mp3";

    // Something like a voice: a gliding pitch with harmonics, syllable-like swells and breath
    // noise, louder on the left than on the right.
    const auto frames = static_cast<std::size_t>(kSeconds * kRate);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<float> pcm(frames * 2);
    std::vector<std::int16_t> left(frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = double(i) / kRate;
      const double f0 = 140 + 40 * std::sin(2 * M_PI * 0.7 * t);
      phase += 2 * M_PI * f0 / kRate;
      const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
      double v = 0;
      for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
      v = 0.03 * swell * v + noise(random);
      pcm[i * 2] = float(v);
      pcm[i * 2 + 1] = float(v * 0.3);
      left[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    }
    platform::AudioRecorderSettings s;
    s.sampleRate = kRate;
    s.numberOfChannels = 2;
    auto writer = platform::CafWriter::Create(home + "/Documents/MySound.caf", s);
    if (!writer || !writer->write(pcm.data(), frames) || !writer->close()) return;
    // The samples as the CAF holds them (16-bit), left channel.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * 2));
    ok = true;
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// The encoder's log lines (one per encoding) stay out of the report.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStderr() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

void EncodeWithWrapper() {
  QuietStderr quiet;
  LameWrapper::convertCafToMP3();
}

// Runs `lame` on the raw left channel; false when it cannot run or fails.
bool EncodeWithCommand(const Fixture& f) {
  std::vector<std::string> args = {"lame",
                                   "--quiet",
                                   "--noreplaygain",
                                   "-r",
                                   "-s",
                                   "22.05",
                                   "--bitwidth",
                                   "16",
                                   "--signed",
                                   "--little-endian",
                                   "-m",
                                   "m",
                                   "--scale",
                                   "9.54",
                                   "-V",
                                   "4",
                                   f.raw,
                                   f.cliOut};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its warnings (Debian's build reads raw input through libsndfile) stay out of the report.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "lame", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LameWrapper15s(benchmark::State& state) {
  if (!Shared().ok) return state.SkipWithError("the recording could not be made");
  for (auto _ : state) EncodeWithWrapper();
}
BENCHMARK(BM_LameWrapper15s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LameCommand15s(benchmark::State& state) {
  if (!Shared().ok) return state.SkipWithError("the recording could not be made");
  for (auto _ : state) {
    if (!EncodeWithCommand(Shared())) return state.SkipWithError("`lame` could not run");
  }
}
BENCHMARK(BM_LameCommand15s)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn, so that both see the same machine load: the ratio is wrapper time / command time.
void BM_WrapperToCommandRatio(benchmark::State& state) {
  if (!Shared().ok) return state.SkipWithError("the recording could not be made");
  double wrapper = 0, command = 0;
  bool ran = true;
  for (auto _ : state) {
    wrapper += Seconds(EncodeWithWrapper);
    command += Seconds([&] { ran = EncodeWithCommand(Shared()) && ran; });
  }
  if (!ran) return state.SkipWithError("`lame` could not run");
  const double n = double(state.iterations());
  state.counters["wrapper_ms"] = 1000 * wrapper / n;
  state.counters["lame_ms"] = 1000 * command / n;
  state.counters["ratio"] = wrapper / command;
}
BENCHMARK(BM_WrapperToCommandRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
