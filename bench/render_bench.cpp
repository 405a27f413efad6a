// Time to draw one full screen: 20 table cells with two texts and a picture each, under a
// navigation bar, at 320 x 568 points and 2 pixels per point (the target is under 16 ms).
#include <benchmark/benchmark.h>

#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

std::shared_ptr<Image> Photo() {
  // A picture with some detail, decoded from JPEG as photos arrive.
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

// `reuse`: draw into one surface each frame (a desktop window); otherwise a fresh picture per
// frame (screenshots).
void RenderTableScreen(benchmark::State& state, bool reuse) {
  testing_support::ManualLoop loop;
  auto rows = std::make_shared<Rows>();
  auto screen = std::make_shared<ViewController>();
  screen->setTitle("Voices");
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
  table->registerCellClass("cell", [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, id);
  });
  table->setRowHeight(504.0 / 20);
  table->setDataSource(rows);
  screen->setView(table);
  auto window = std::make_shared<Window>();
  window->setRootViewController(NavigationController::withRoot(screen));
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  if (table->visibleCells().size() < 20) state.SkipWithError("fewer than 20 cells on screen");
  double y = 0;
  BitmapContext surface(window->bounds().size, 2);
  for (auto _ : state) {
    // Each frame scrolls a little, so cells are laid out and reused as in a real scroll.
    y = y > 2000 ? 0 : y + 7;
    table->setContentOffset({0, y});
    if (reuse) {
      Renderer::drawScreen(surface.context(), *window);
    } else {
      auto img = Renderer::renderScreen(*window);
      benchmark::DoNotOptimize(img.get());
    }
  }
  state.counters["cells"] = double(table->visibleCells().size());
}

void BM_DrawTableScreenIntoWindowSurface(benchmark::State& state) {
  RenderTableScreen(state, true);
}
void BM_RenderTableScreenToNewPicture(benchmark::State& state) { RenderTableScreen(state, false); }
BENCHMARK(BM_DrawTableScreenIntoWindowSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderTableScreenToNewPicture)->Unit(benchmark::kMillisecond);

}  // namespace
