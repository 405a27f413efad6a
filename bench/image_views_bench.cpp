// Scrolling a 200-row list of faces and photos through the image views, one frame per step:
// pictures that come from the loader's cache (after one pass that fetched them through the fake
// transport) against the same list given its pictures directly. The cached frame should cost at
// most 1.2 times the preloaded one; the counters show the cache's bytes against its bound and
// that no picture was fetched twice. A third run scrolls with a cache too small for the list:
// pictures are fetched again, and the bytes still stay under the bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// 200 rows of 90 points give a list 18,000 points tall, far longer than the 568-point table.
constexpr int kRows = 200;
// Rows share face pictures: FaceURL uses row % kFaces, so row 45 shows face 5, and the 200 rows
// name only 20 faces for the loader to fetch and cache.
constexpr int kFaces = 20;
constexpr double kRowHeight = 90;

std::vector<std::uint8_t> Picture(Size size, int seed, bool jpeg) {
  BitmapContext bc(size, 1);
  auto& ctx = bc.context();
  ctx.setFillColor(Color((seed * 37 % 100) / 100.0, (seed * 59 % 100) / 100.0, 0.6));
  ctx.fillRect({0, 0, size.width, size.height});
  for (int i = 0; i < 5; ++i) {
    ctx.setFillColor(Color(i / 5.0, 0.5, 1 - (seed % 7) / 7.0));
    ctx.fillEllipse({i * size.width / 6, i * size.height / 8, size.width / 3, size.height / 3});
  }
  return jpeg ? bc.image()->jpegData(0.8) : bc.image()->pngData();
}

// The trailing number is all the responder reads: it parses the text after the last slash and
// indexes faceBytes or photoBytes with it. Face numbers stay below kFaces and photo numbers below
// kRows.
std::string FaceURL(int row) { return "https://img.example/face/" + std::to_string(row % kFaces); }
std::string PhotoURL(int row) { return "https://img.example/photo/" + std::to_string(row); }

// Cells are reused through the "row" identifier, so each cellForRowAtIndexPath call must set both
// views again rather than rely on what the cell held before.
class RowCell : public TableViewCell {
 public:
  RowCell(const std::string& id) : TableViewCell(Style::Default, id) {
    face = std::make_shared<UIUserFaceView>(Rect(10, 10, 44, 44));
    face->setCornerCircle(true);
    face->doLayout();
    photo = std::make_shared<URLImageView>(Rect(64, 8, 120, 74));
    photo->setContentMode(ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    contentView()->addSubview(face);
    contentView()->addSubview(photo);
  }
  std::shared_ptr<UIUserFaceView> face;
  std::shared_ptr<URLImageView> photo;
};

class Rows : public TableViewDataSource {
 public:
  // When true, cells get decoded images directly. When false, they get the user record and the
  // photo URL, so the pictures come through the shared loader and its cache.
  bool preloaded = false;
  std::vector<std::shared_ptr<UserData>> users;
  std::vector<std::shared_ptr<Image>> faces, photos;

  int numberOfRowsInSection(TableView&, int) override { return kRows; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv,
                                                       const IndexPath& ip) override {
    // The static cast holds because ScrollList registers a RowCell factory under "row" before it
    // sets this data source.
    auto cell = std::static_pointer_cast<RowCell>(tv.dequeueReusableCellWithIdentifier("row", ip));
    if (preloaded) {
      cell->face->setImage(faces[std::size_t(ip.row % kFaces)]);
      cell->photo->setImage(photos[std::size_t(ip.row)]);
    } else {
      cell->face->setUserData(users[std::size_t(ip.row)]);
      cell->photo->setImageURLString(PhotoURL(ip.row));
    }
    return cell;
  }
};

// Order matters: the fake transport is installed and the shared loader reset before any view asks
// for a picture. The cache bound is set before the warm pass fills the cache.
void ScrollList(benchmark::State& state, bool preloaded, std::size_t cacheBound) {
  testing_support::ManualLoop loop;
  auto transport = FakeTransport::Install();
  ImageLoader::resetShared();
  auto loader = ImageLoader::shared();
  loader->cache().setMaxBytes(cacheBound);

  std::vector<std::vector<std::uint8_t>> faceBytes, photoBytes;
  auto rows = std::make_shared<Rows>();
  rows->preloaded = preloaded;
  for (int i = 0; i < kFaces; ++i) faceBytes.push_back(Picture({96, 96}, i, false));
  for (int i = 0; i < kRows; ++i) photoBytes.push_back(Picture({200, 120}, i, true));
  for (int i = 0; i < kRows; ++i) {
    auto u = std::make_shared<UserData>();
    // User ids repeat every kFaces rows ("u0" to "u19"), matching the face URLs.
    u->user_id = std::string("u").append(std::to_string(i % kFaces));
    u->thumb = FaceURL(i);
    rows->users.push_back(u);
  }
  for (auto& b : faceBytes) rows->faces.push_back(Image::decode(b));
  for (auto& b : photoBytes) rows->photos.push_back(Image::decode(b));
  // The responder captures faceBytes and photoBytes by reference. They stay alive until this
  // function ends, after the transport has been cleared.
  transport->setResponder([&](const URLRequest& r) {
    FakeReply reply;
    const auto slash = r.url.rfind('/');
    const int n = std::stoi(r.url.substr(slash + 1));
    reply.body = r.url.find("/face/") != std::string::npos ? faceBytes[std::size_t(n)]
                                                           : photoBytes[std::size_t(n)];
    return std::optional<FakeReply>(reply);
  });

  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 568});
  table->registerCellClass("row",
                           [](const std::string& id) { return std::make_shared<RowCell>(id); });
  table->setRowHeight(kRowHeight);
  table->setDataSource(rows);
  auto window = std::make_shared<Window>();
  auto screen = std::make_shared<ViewController>();
  screen->setView(table);
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();

  // 200 × 90 − 568 = 17,432 is the largest offset at which the table is still filled with rows.
  const double end = kRows * kRowHeight - 568;
  // One pass over the whole list first: every picture is fetched once (and cached if it fits).
  for (double y = 0; y <= end; y += 40) {
    table->setContentOffset({0, y});
    window->layoutIfNeeded();
    loop.runFor(0.01);
  }
  // This count is taken after the warm pass, so fetches_while_scrolling counts only fetches made
  // during the timed steps.
  const auto fetchedBefore = loader->startedFetchCount();

  BitmapContext surface(window->bounds().size, 2);
  double y = 0;
  std::size_t maxBytes = 0;
  double scrollT = 0, drawT = 0;
  for (auto _ : state) {
    // The offset advances 13 points a step and wraps to 0 once it would pass end. For example,
    // 17,420 + 13 = 17,433 > 17,432 gives 0.
    y = y + 13 > end ? 0 : y + 13;
    // scroll_ms covers the offset change and the loop run that answers fetches; draw_ms covers
    // only the render into the 2×-scale surface.
    auto t0 = std::chrono::steady_clock::now();
    table->setContentOffset({0, y});
    loop.runFor(0.01);
    auto t1 = std::chrono::steady_clock::now();
    Renderer::drawScreen(surface.context(), *window);
    auto t2 = std::chrono::steady_clock::now();
    scrollT += std::chrono::duration<double>(t1 - t0).count();
    drawT += std::chrono::duration<double>(t2 - t1).count();
    // The cache size is sampled after every step, so a brief overshoot between steps still shows
    // in cache_bytes_max.
    maxBytes = std::max(maxBytes, loader->cache().totalBytes());
  }
  state.counters["cache_bytes_max"] = double(maxBytes);
  state.counters["scroll_ms"] = scrollT * 1000 / double(state.iterations());
  state.counters["draw_ms"] = drawT * 1000 / double(state.iterations());
  state.counters["cache_bound"] = double(cacheBound);
  state.counters["fetches_while_scrolling"] = double(loader->startedFetchCount() - fetchedBefore);
  if (maxBytes > cacheBound) state.SkipWithError("the cache grew past its bound");
  // The views go first, then the shared loader, then the transport, so the next benchmark starts
  // without this run's cache or responder.
  table.reset();
  window.reset();
  ImageLoader::resetShared();
  SetTransport(nullptr);
}

void BM_ScrollFacesAndPhotosFromCache(benchmark::State& state) {
  ScrollList(state, false, ImageCache::kDefaultMaxBytes);
}
void BM_ScrollFacesAndPhotosPreloaded(benchmark::State& state) {
  ScrollList(state, true, ImageCache::kDefaultMaxBytes);
}
void BM_ScrollWithACacheTooSmallForTheList(benchmark::State& state) {
  // 4u << 20 is 4,194,304 bytes. With this bound the warm pass cannot keep every picture, so
  // scrolling fetches pictures again.
  ScrollList(state, false, 4u << 20);
}
BENCHMARK(BM_ScrollFacesAndPhotosFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFacesAndPhotosPreloaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollWithACacheTooSmallForTheList)->Unit(benchmark::kMillisecond);

}  // namespace
