// The camera picker's ten filters and its selective blur on a 640 x 640 frame (the preview's
// size at 2x), one core. The live preview needs 30 frames a second with room to spare, so each
// filter should stay well under 33 ms; `frames_per_s` says how many one filter manages.
//
// Each operation is compared in the same run with the `vips` command doing the same work on the
// same picture (tone curves as a lookup table, contrast as a linear map, the blur as a Gaussian
// of the same sigma); `vips_ms` is its time less the time of a plain `vips copy` (process start
// and file reading), and `ratio_to_vips` ours over it (targets: tone curve and contrast <= 1.0,
// blur <= 1.5). Without `vips` in PATH the comparison is skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  double baseline = 0;  // seconds of `vips copy`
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
    dir = fs::temp_directory_path() / ("tavri-bench-vips-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto frame = TestFrame();
    std::ofstream(dir / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(frame->rgba.data()),
               std::streamsize(frame->rgba.size()));
    if (!run("rawload " + path("in.raw") + " " + path("in.v") + " 640 640 4")) {
      available = false;
      return;
    }
    auto b = time("copy " + path("in.v") + " " + path("out.v"));
    baseline = b.value_or(0);
  }
  ~Vips() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  std::string path(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
  bool run(const std::string& args) const {
    return std::system(("vips " + args + " >/dev/null 2>&1").c_str()) == 0;
  }
  // The fastest of five runs.
  std::optional<double> time(const std::string& args) const {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (!run(args)) return std::nullopt;
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }
  // Seconds of the operation itself (its run less the copy's), cached by key.
  std::optional<double> op(const std::string& key, const std::string& args) {
    if (!available) return std::nullopt;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto t = time(args);
    std::optional<double> result;
    if (t) result = std::max(1e-5, *t - baseline);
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

void Report(benchmark::State& state, const std::optional<double>& vipsSeconds) {
  state.counters["frames_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  if (vipsSeconds) {
    state.counters["vips_ms"] = *vipsSeconds * 1000;
    // Ours per frame over vips per frame: the inverse rate over vips' time.
    state.counters["ratio_to_vips"] =
        benchmark::Counter(double(state.iterations()) * *vipsSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
}

std::optional<double> VipsFor(int index, const ImageFilter& f) {
  auto& v = Vips::get();
  if (!v.available) return std::nullopt;
  std::string key = "filter" + std::to_string(index);
  if (auto* lookup = dynamic_cast<const LookupTableFilter*>(&f)) {
    if (dynamic_cast<const ContrastFilter*>(&f))
      return v.op(key, "linear " + v.path("in.v") + " " + v.path("out.v") +
                           " '1.75 1.75 1.75 1' '-95.625 -95.625 -95.625 0' --uchar");
    auto lut = v.lut(key, *lookup);
    return v.op(key, "maplut " + v.path("in.v") + " " + v.path("out.v") + " " + lut);
  }
  if (dynamic_cast<const PassThroughFilter*>(&f))
    return v.op(key, "copy " + v.path("in.v") + " " + v.path("out.v"));
  // The grey filter: its luminance mix (the contrast step is one more table lookup).
  std::ofstream(v.dir / "grey.mat") << "4 4\n0.2125 0.7154 0.0721 0\n0.2125 0.7154 0.0721 0\n"
                                       "0.2125 0.7154 0.0721 0\n0 0 0 1\n";
  return v.op(key, "recomb " + v.path("in.v") + " " + v.path("out.v") + " " + v.path("grey.mat"));
}

void BM_Filter(benchmark::State& state) {
  int index = int(state.range(0));
  auto filter = QenImagePickerController::MakeFilter(index);
  auto frame = TestFrame();
  for (auto _ : state) {
    filter->newFrameReady(frame, 0);
    benchmark::DoNotOptimize(filter->currentFrame().get());
  }
  state.SetLabel(index == 0   ? "pass-through"
                 : index == 1 ? "contrast"
                 : index == 4 ? "grayscale contrast"
                              : "tone curve");
  Report(state, VipsFor(index, *filter));
}
BENCHMARK(BM_Filter)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_SelectiveBlur(benchmark::State& state) {
  SelectiveBlurFilter blur;
  blur.setExcludeCircleRadius(0.25);
  blur.setExcludeCirclePoint({0.5, 0.5});
  blur.setBlurRadiusInPixels(2);
  auto frame = TestFrame();
  for (auto _ : state) {
    blur.newFrameReady(frame, 0);
    benchmark::DoNotOptimize(blur.currentFrame().get());
  }
  auto& v = Vips::get();
  Report(state, v.op("blur", "gaussblur " + v.path("in.v") + " " + v.path("out.v") + " 2"));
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
  for (auto _ : state) source->processImage();
  state.counters["frames_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveChain)->Unit(benchmark::kMillisecond);

}  // namespace
