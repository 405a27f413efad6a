// Encoding a 15-second recording to MP3 (LameWrapper) against the encoding library called directly
// in the same process on the same samples with the same settings (22050 Hz mono input, scale 9.54,
// default variable bit rate), each reading its input file and writing its MP3 file, both timed as
// wall time in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lame/lame.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Platform/foundation/paths.h"
#include "Platform/media/caf_writer.h"
#include "Voice/LameWrapper.h"

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 15.0;

// A home folder holding Documents/MySound.caf (what the recording HUD writes) and the same left
// channel as raw 16-bit samples for the command.
struct Fixture {
  std::string home;
  std::string raw;
  std::string cliOut;  // the library's own output
  bool ok = false;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavri-mp3-bench-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    platform::Paths::setCurrentHome(home);
    if (!platform::Paths::current()->prepare()) return;
    raw = home + "/left.raw";
    cliOut = home + "/library.mp3";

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

// The library alone on the raw left channel: read the file, encode, flush, fill the header frame,
// write. False when it fails.
bool EncodeWithLibrary(const Fixture& f) {
  std::error_code ec;
  std::vector<short> left(std::filesystem::file_size(f.raw, ec) / 2);
  std::ifstream in(f.raw, std::ios::binary);
  in.read(reinterpret_cast<char*>(left.data()), std::streamsize(left.size() * 2));
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, kRate);
  lame_set_scale(lame, 9.54f);
  lame_set_num_channels(lame, 1);
  lame_set_VBR(lame, vbr_mtrh);
  bool ok = lame_init_params(lame) >= 0;
  FILE* out = std::fopen(f.cliOut.c_str(), "w+b");
  ok = ok && out;
  std::vector<unsigned char> mp3(8192);
  for (std::size_t at = 0; ok && at <= left.size(); at += 8192) {
    const int n = static_cast<int>(std::min<std::size_t>(8192, left.size() - at));
    const int written = n > 0 ? lame_encode_buffer(lame, left.data() + at, left.data() + at, n,
                                                   mp3.data(), static_cast<int>(mp3.size()))
                              : lame_encode_flush(lame, mp3.data(), static_cast<int>(mp3.size()));
    ok = written >= 0 &&
         std::fwrite(mp3.data(), 1, std::size_t(written), out) == std::size_t(written);
    if (n == 0) break;
  }
  if (ok) lame_mp3_tags_fid(lame, out);
  lame_close(lame);
  if (out) ok = std::fclose(out) == 0 && ok;
  return ok;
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

void BM_LameLibrary15s(benchmark::State& state) {
  if (!Shared().ok) return state.SkipWithError("the recording could not be made");
  for (auto _ : state) {
    if (!EncodeWithLibrary(Shared())) return state.SkipWithError("the library failed");
  }
}
BENCHMARK(BM_LameLibrary15s)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn, so that both see the same machine load: the ratio is wrapper time / library time.
void BM_WrapperToLibraryRatio(benchmark::State& state) {
  if (!Shared().ok) return state.SkipWithError("the recording could not be made");
  double wrapper = 0, command = 0;
  bool ran = true;
  for (auto _ : state) {
    wrapper += Seconds(EncodeWithWrapper);
    command += Seconds([&] { ran = EncodeWithLibrary(Shared()) && ran; });
  }
  if (!ran) return state.SkipWithError("the library failed");
  const double n = double(state.iterations());
  state.counters["wrapper_ms"] = 1000 * wrapper / n;
  state.counters["library_ms"] = 1000 * command / n;
  state.counters["ratio"] = wrapper / command;
}
BENCHMARK(BM_WrapperToLibraryRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
