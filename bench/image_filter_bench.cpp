// The camera picker's ten filters and its selective blur on a 640 x 640 frame (the preview's
// size at 2x), one core. The live preview needs 30 frames a second with room to spare, so each
// filter should stay well under 33 ms; `frames_per_s` says how many one filter manages.
//
// Each operation is compared in the same run, on the same thread, with the same work written as a
// plain loop over the same frame into a buffer of its own (tone curves as a lookup table, contrast
// as a linear map, grey as the luminance mix, the blur as a separable Gaussian of the same sigma):
// compute against compute, CPU time of this thread only. `plain_ms` is the loop's time a frame
// and `ratio_to_plain` ours over it (targets: tone curve and contrast <= 1.0, blur <= 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "Interface/View/QenImagePickerController.h"
#include "Platform/services/image_filter.h"

using namespace platform;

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

double ThreadCPU() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Seconds of CPU a frame of `work`, the least of three runs of 20 frames.
double PlainSeconds(const std::function<void(const PixelBuffer&, PixelBuffer&)>& work) {
  auto frame = TestFrame();
  PixelBuffer out(kSide, kSide);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double start = ThreadCPU();
    for (int i = 0; i < 20; ++i) {
      work(*frame, out);
      benchmark::DoNotOptimize(out.rgba.data());
    }
    best = std::min(best, (ThreadCPU() - start) / 20);
  }
  return best;
}

void PlainTable(const LookupTableFilter& f, const PixelBuffer& in, PixelBuffer& out) {
  const std::uint8_t *r = f.table(0), *g = f.table(1), *b = f.table(2);
  const std::size_t n = in.rgba.size();
  for (std::size_t i = 0; i < n; i += 4) {
    out.rgba[i] = r[in.rgba[i]];
    out.rgba[i + 1] = g[in.rgba[i + 1]];
    out.rgba[i + 2] = b[in.rgba[i + 2]];
    out.rgba[i + 3] = in.rgba[i + 3];
  }
}

std::uint8_t Clamp(float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

void PlainContrast(const PixelBuffer& in, PixelBuffer& out) {
  const std::size_t n = in.rgba.size();
  for (std::size_t i = 0; i < n; i += 4) {
    for (int c = 0; c < 3; ++c) out.rgba[i + c] = Clamp(1.75f * in.rgba[i + c] - 95.625f);
    out.rgba[i + 3] = in.rgba[i + 3];
  }
}

void PlainGrey(const PixelBuffer& in, PixelBuffer& out) {
  const std::size_t n = in.rgba.size();
  for (std::size_t i = 0; i < n; i += 4) {
    const std::uint8_t y =
        Clamp(0.2125f * in.rgba[i] + 0.7154f * in.rgba[i + 1] + 0.0721f * in.rgba[i + 2]);
    out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = y;
    out.rgba[i + 3] = in.rgba[i + 3];
  }
}

// A Gaussian of sigma 2, one pass across and one down, edges repeated.
void PlainBlur(const PixelBuffer& in, PixelBuffer& out) {
  constexpr int kRadius = 6;
  static const std::vector<float> weights = [] {
    std::vector<float> w(2 * kRadius + 1);
    float sum = 0;
    for (int i = -kRadius; i <= kRadius; ++i) sum += w[i + kRadius] = std::exp(-i * i / 8.0f);
    for (auto& v : w) v /= sum;
    return w;
  }();
  static std::vector<float> across;
  across.resize(in.rgba.size());
  const int w = in.width, h = in.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        for (int k = -kRadius; k <= kRadius; ++k)
          v += weights[k + kRadius] * in.at(std::clamp(x + k, 0, w - 1), y)[c];
        across[(std::size_t(y) * w + x) * 4 + c] = v;
      }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        for (int k = -kRadius; k <= kRadius; ++k)
          v += weights[k + kRadius] *
               across[(std::size_t(std::clamp(y + k, 0, h - 1)) * w + x) * 4 + c];
        out.at(x, y)[c] = Clamp(v);
      }
}

// `cpuSeconds`: the CPU time of the state's iterations.
void Report(benchmark::State& state, double cpuSeconds, const std::optional<double>& plainSeconds) {
  double ours = cpuSeconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["frames_per_s"] = ours > 0 ? 1.0 / ours : 0;
  if (plainSeconds) {
    state.counters["plain_ms"] = *plainSeconds * 1000;
    state.counters["ratio_to_plain"] = ours / *plainSeconds;
  }
}

double PlainFor(const ImageFilter& f) {
  if (dynamic_cast<const ContrastFilter*>(&f)) return PlainSeconds(PlainContrast);
  if (auto* lookup = dynamic_cast<const LookupTableFilter*>(&f)) {
    return PlainSeconds(
        [&](const PixelBuffer& in, PixelBuffer& out) { PlainTable(*lookup, in, out); });
  }
  if (dynamic_cast<const PassThroughFilter*>(&f)) {
    return PlainSeconds([](const PixelBuffer& in, PixelBuffer& out) { out.rgba = in.rgba; });
  }
  return PlainSeconds(PlainGrey);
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
  Report(state, cpu, PlainFor(*filter));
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
  Report(state, cpu, PlainSeconds(PlainBlur));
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
