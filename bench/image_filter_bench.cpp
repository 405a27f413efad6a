// The camera picker's ten filters and its selective blur on a 640 x 640 frame (the preview's
// size at 2x), one core. The live preview needs 30 frames a second with room to spare, so each
// filter should stay well under 33 ms; `frames_per_s` says how many one filter manages.
//
// Each operation is compared in the same run with the `vips` command doing the same work on the
// same picture (tone curves as a lookup table, contrast as a linear map, the blur as a Gaussian
// of the same sigma), on one thread (VIPS_CONCURRENCY=1). So that starting the command does not
// swamp a millisecond of work, vips runs over the frame repeated 64 times and over it once;
// `vips_ms` is the difference of the two user CPU times over 63, the cost of one frame, and
// `ratio_to_vips` ours over it (targets: tone curve and contrast <= 1.0, blur <= 1.5). Without
// `vips` in PATH the comparison is skipped.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "Interface/View/QenImagePickerController.h"
#include "Platform/services/image_filter.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int kSide = 640;
constexpr int kRepeat = 64;

Frame TestFrame() {
  static Frame frame = [] {
    auto p = std::make_shared<PixelBuffer>(kSide, kSide);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        auto* px = p->at(x, y);
        px[0] = std::uint8_t((x * 255 / kSide + (seed >> 28)) & 0xff);
        px[1] = std::uint8_t((y * 255 / kSide + (seed >> 24 & 15)) & 0xff);
        px[2] = std::uint8_t(((x + y) * 255 / (2 * kSide) + (seed >> 20 & 15)) & 0xff);
        px[3] = 255;
      }
    return Frame(p);
  }();
  return frame;
}

// ---- the vips side

struct Vips {
  bool available = false;
  fs::path dir;
  std::map<std::string, std::optional<double>> cache;

  static Vips& get() {
    static Vips v;
    return v;
  }

  Vips() {
    available = std::system("command -v vips >/dev/null 2>&1") == 0;
    if (!available) {
      std::fprintf(stderr, "vips not found: the comparison with it is skipped\n");
      return;
    }
    // In memory where there is such a folder: the files are large.
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = base / ("tavri-bench-vips-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("VIPS_CONCURRENCY", "1", 1);
    auto frame = TestFrame();
    {
      std::ofstream raw(dir / "in.raw", std::ios::binary);
      for (int i = 0; i < kRepeat; ++i)
        raw.write(reinterpret_cast<const char*>(frame->rgba.data()),
                  std::streamsize(frame->rgba.size()));
    }
    if (!run("rawload " + path("in.raw") + " " + path("in.v") + " 640 " +
             std::to_string(kSide * kRepeat) + " 4") ||
        !run("rawload " + path("in.raw") + " " + path("in1.v") + " 640 640 4")) {
      available = false;
      return;
    }
  }
  ~Vips() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  std::string path(const std::string& name) const {
    return std::string("'").append((dir / name).string()).append("'");
  }
  bool run(const std::string& args) const {
    return std::system(("vips " + args + " >/dev/null 2>&1").c_str()) == 0;
  }
  static double childUserCPU() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
  }
  // User CPU seconds of the command (writing its file is system time, left out), the least of
  // three runs.
  std::optional<double> time(const std::string& args) const {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      double before = childUserCPU();
      if (!run(args)) return std::nullopt;
      best = std::min(best, childUserCPU() - before);
    }
    return best;
  }
  // Seconds of the operation on one frame, cached by key. `args` names the input "IN".
  std::optional<double> op(const std::string& key, const std::string& args) {
    if (!available) return std::nullopt;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto with = [&](const std::string& in) {
      std::string a = args;
      a.replace(a.find("IN"), 2, path(in));
      return a;
    };
    auto many = time(with("in.v"));
    auto one = time(with("in1.v"));
    std::optional<double> result;
    if (many && one) result = std::max(1e-6, (*many - *one) / (kRepeat - 1));
    cache[key] = result;
    return result;
  }
  // A 256 x 1, 4-band lookup table from the filter's tables (alpha unchanged).
  std::string lut(const std::string& key, const LookupTableFilter& f) {
    std::vector<std::uint8_t> bytes(256 * 4);
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) bytes[std::size_t(i) * 4 + c] = f.table(c)[i];
      bytes[std::size_t(i) * 4 + 3] = std::uint8_t(i);
    }
    std::ofstream(dir / (key + ".raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    run("rawload " + path(key + ".raw") + " " + path(key + ".v") + " 256 1 4");
    return path(key + ".v");
  }
};

double ThreadCPU() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// `cpuSeconds`: the CPU time of the state's iterations.
void Report(benchmark::State& state, double cpuSeconds, const std::optional<double>& vipsSeconds) {
  double ours = cpuSeconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["frames_per_s"] = ours > 0 ? 1.0 / ours : 0;
  if (vipsSeconds) {
    state.counters["vips_ms"] = *vipsSeconds * 1000;
    state.counters["ratio_to_vips"] = ours / *vipsSeconds;
  }
}

std::optional<double> VipsFor(int index, const ImageFilter& f) {
  auto& v = Vips::get();
  if (!v.available) return std::nullopt;
  std::string key = "filter" + std::to_string(index);
  if (auto* lookup = dynamic_cast<const LookupTableFilter*>(&f)) {
    if (dynamic_cast<const ContrastFilter*>(&f))
      return v.op(key, "linear IN " + v.path("out.v") +
                           " '1.75 1.75 1.75 1' ' -95.625 -95.625 -95.625 0' --uchar");
    auto lut = v.lut(key, *lookup);
    return v.op(key, "maplut IN " + v.path("out.v") + " " + lut);
  }
  if (dynamic_cast<const PassThroughFilter*>(&f)) return v.op(key, "copy IN " + v.path("out.v"));
  // The grey filter: its luminance mix (the contrast step is one more table lookup).
  std::ofstream(v.dir / "grey.mat") << "4 4\n0.2125 0.7154 0.0721 0\n0.2125 0.7154 0.0721 0\n"
                                       "0.2125 0.7154 0.0721 0\n0 0 0 1\n";
  return v.op(key, "recomb IN " + v.path("out.v") + " " + v.path("grey.mat"));
}

void BM_Filter(benchmark::State& state) {
  int index = int(state.range(0));
  auto filter = QenImagePickerController::MakeFilter(index);
  auto frame = TestFrame();
  double start = ThreadCPU();
  for (auto _ : state) {
    filter->newFrameReady(frame, 0);
    benchmark::DoNotOptimize(filter->currentFrame().get());
  }
  double cpu = ThreadCPU() - start;
  state.SetLabel(index == 0   ? "pass-through"
                 : index == 1 ? "contrast"
                 : index == 4 ? "grayscale contrast"
                              : "tone curve");
  Report(state, cpu, VipsFor(index, *filter));
}
BENCHMARK(BM_Filter)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_SelectiveBlur(benchmark::State& state) {
  SelectiveBlurFilter blur;
  blur.setExcludeCircleRadius(0.25);
  blur.setExcludeCirclePoint({0.5, 0.5});
  blur.setBlurRadiusInPixels(2);
  auto frame = TestFrame();
  double start = ThreadCPU();
  for (auto _ : state) {
    blur.newFrameReady(frame, 0);
    benchmark::DoNotOptimize(blur.currentFrame().get());
  }
  double cpu = ThreadCPU() - start;
  auto& v = Vips::get();
  Report(state, cpu, v.op("blur", "gaussblur IN " + v.path("out.v") + " 2"));
}
BENCHMARK(BM_SelectiveBlur)->Unit(benchmark::kMillisecond);

// The whole live chain of one frame: crop to the square, a tone curve, the blur, as the preview
// runs it (the camera frame is 640 x 853, portrait 3:4).
void BM_LiveChain(benchmark::State& state) {
  auto camera = std::make_shared<PixelBuffer>(kSide, kSide * 4 / 3);
  std::fill(camera->rgba.begin(), camera->rgba.end(), std::uint8_t(128));
  auto source = std::make_shared<PictureSource>(Frame(camera));
  auto crop = std::make_shared<CropFilter>(Rect{0, 0, 1, 0.75});
  auto tone = QenImagePickerController::MakeFilter(2);
  auto blur = std::make_shared<SelectiveBlurFilter>();
  blur->setBlurRadiusInPixels(2);
  source->addTarget(crop);
  crop->addTarget(tone);
  tone->addTarget(blur);
  double start = ThreadCPU();
  for (auto _ : state) source->processImage();
  Report(state, ThreadCPU() - start, std::nullopt);
}
BENCHMARK(BM_LiveChain)->Unit(benchmark::kMillisecond);

}  // namespace
