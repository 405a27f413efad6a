// Frames pushed to the desktop window (drawn, copied into the window, presented), and launch to
// the first frame shown against a bare SDL program that opens a window of the same size and
// presents one frame, measured in the same run. Targets: a frame within 8 ms (120 Hz) in Release;
// the first frame within twice the bare program's time. Without a display, SDL's offscreen
// driver stands in.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "Platform/desktop/desktop_window.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

void UseOffscreenWithoutADisplay() {
  if (!DesktopWindow::displayAvailable()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

std::shared_ptr<Image> Photo() {
  BitmapContext bc({80, 80}, 2);
  auto& ctx = bc.context();
  for (int i = 0; i < 8; ++i) {
    ctx.setFillColor(Color(i / 8.0, 0.4, 1 - i / 8.0));
    ctx.fillEllipse({i * 8.0, i * 6.0, 40, 40});
  }
  return Image::decode(bc.image()->jpegData(0.8), 2);
}

class Rows : public TableViewDataSource {
 public:
  std::shared_ptr<Image> photo = Photo();
  int numberOfRowsInSection(TableView&, int) override { return 200; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv,
                                                       const IndexPath& ip) override {
    auto cell = tv.dequeueReusableCellWithIdentifier("cell", ip);
    cell->textLabel()->setText("Voice post number " + std::to_string(ip.row + 1));
    cell->textLabel()->setFont(Font::systemFont(12));
    cell->detailTextLabel()->setText(ip.row % 2 ? "Shibuya, Tokyo" : "大阪市北区");
    cell->imageView()->setImage(photo);
    return cell;
  }
};

}  // namespace

// The desktop window at the phone's pixels showing `window`, its first frame drawn; null, with the
// benchmark skipped, when there is none.
static std::unique_ptr<DesktopWindow> ShowInDesktopWindow(benchmark::State& state,
                                                          const std::shared_ptr<Window>& window) {
  window->makeKeyAndVisible();
  std::string error;
  DesktopWindowOptions options;
  options.scale = 2;  // the phone's pixels
  auto desktop = DesktopWindow::open(options, &error);
  if (!desktop) {
    state.SkipWithError(("no window: " + error).c_str());
    return nullptr;
  }
  desktop->setWindow(window);
  desktop->drawFrame();
  return desktop;
}

// Times full frames of a screen pushed to the window. `makeScreen` builds the screen; `step`
// changes it a little before each frame (a scroll, a moved pin). Other screens' benchmarks (the
// home map) call this with their own screen.
void BenchmarkFramesPushedToWindow(
    benchmark::State& state, const std::function<std::shared_ptr<ViewController>()>& makeScreen,
    const std::function<void(int frame)>& step) {
  UseOffscreenWithoutADisplay();
  testing_support::ManualLoop loop;
  Application::resetShared();
  auto window = std::make_shared<Window>();
  window->setRootViewController(makeScreen());
  auto desktop = ShowInDesktopWindow(state, window);
  if (!desktop) return;
  int frame = 0;
  for (auto _ : state) {
    step(++frame);
    desktop->drawFrame();
  }
  state.counters["scale"] = desktop->scale();
  desktop.reset();
  Application::resetShared();
}

namespace {

void BM_ListFramePushedToWindow(benchmark::State& state) {
  auto rows = std::make_shared<Rows>();
  std::shared_ptr<TableView> table;
  BenchmarkFramesPushedToWindow(
      state,
      [&] {
        auto screen = std::make_shared<ViewController>();
        screen->setTitle("Voices");
        table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
        table->registerCellClass("cell", [](const std::string& id) {
          return std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, id);
        });
        table->setRowHeight(504.0 / 20);
        table->setDataSource(rows);
        screen->setView(table);
        return NavigationController::withRoot(screen);
      },
      [&](int frame) {
        table->setContentOffset({0, double((frame * 7) % 2000)});
      });
  if (table) state.counters["cells"] = double(table->visibleCells().size());
}
BENCHMARK(BM_ListFramePushedToWindow)->Unit(benchmark::kMillisecond);

// The application's push alone: the list's frame, already drawn, presented again (what the window
// does after drawing). Its peer is the bare copy and present below.
void BM_AppDrawnFramePushedToWindow(benchmark::State& state) {
  UseOffscreenWithoutADisplay();
  testing_support::ManualLoop loop;
  Application::resetShared();
  auto rows = std::make_shared<Rows>();
  auto screen = std::make_shared<ViewController>();
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
  table->registerCellClass("cell", [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, id);
  });
  table->setDataSource(rows);
  screen->setView(table);
  auto window = std::make_shared<Window>();
  window->setRootViewController(NavigationController::withRoot(screen));
  auto desktop = ShowInDesktopWindow(state, window);
  if (!desktop) return;
  for (auto _ : state) desktop->presentFrame();
  desktop.reset();
  Application::resetShared();
}
BENCHMARK(BM_AppDrawnFramePushedToWindow)->Unit(benchmark::kMillisecond);

// The peer of a pushed frame: the same size of software picture copied into a bare SDL window's
// own framebuffer and shown, nothing drawn.
void BM_BareSoftwarePictureToWindow(benchmark::State& state) {
  UseOffscreenWithoutADisplay();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                   1136, SDL_WINDOW_SHOWN);
  SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
  if (!s) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<std::uint32_t> picture(640 * 1136, 0xff336699u);
  for (auto _ : state) {
    picture[std::size_t(state.iterations()) % picture.size()] ^= 0xffffffu;
    SDL_ConvertPixels(640, 1136, SDL_PIXELFORMAT_ARGB8888, picture.data(), 640 * 4,
                      s->format->format, s->pixels, s->pitch);
    SDL_UpdateWindowSurface(w);
  }
  SDL_DestroyWindow(w);
}
BENCHMARK(BM_BareSoftwarePictureToWindow)->Unit(benchmark::kMillisecond);

// The application's way: the window opened and the first screen's frame shown.
void BM_LaunchToFirstFrame(benchmark::State& state) {
  UseOffscreenWithoutADisplay();
  testing_support::ManualLoop loop;
  for (auto _ : state) {
    Application::resetShared();
    auto window = std::make_shared<Window>();
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("TAVRI");
    window->setRootViewController(NavigationController::withRoot(screen));
    window->makeKeyAndVisible();
    DesktopWindowOptions options;
    options.scale = 2;
    auto desktop = DesktopWindow::open(options);
    if (!desktop) {
      state.SkipWithError("no window");
      return;
    }
    desktop->update();
    benchmark::DoNotOptimize(desktop->framesDrawn());
  }
  Application::resetShared();
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond);

// A bare SDL program: a window of the same size, one frame presented.
void BM_BareSdlFirstFrame(benchmark::State& state) {
  UseOffscreenWithoutADisplay();
  // Video is set up once, as the application's window keeps it.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  for (auto _ : state) {
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                     1136, SDL_WINDOW_SHOWN);
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s) {
      state.SkipWithError(SDL_GetError());
      return;
    }
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
    SDL_UpdateWindowSurface(w);
    SDL_DestroyWindow(w);
  }
}
BENCHMARK(BM_BareSdlFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
