// One frame of the home screen: the map with 200 pins around the user and the author card of a
// playing post over it, drawn into the window's surface at 320 x 568 points and 2 pixels per point,
// beside the same map without the card (the card should cost at most half the map's frame).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "AppSingletons.h"
#include "Interface/Scene/SceneHome.h"
#include "Interface/View/UIInstantProfileView.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/paths.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "Services/Coord2D.h"
#include "Services/PostData.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

std::shared_ptr<Image> Photo() {
  BitmapContext bc({320, 120}, 2);
  auto& ctx = bc.context();
  for (int i = 0; i < 12; ++i) {
    ctx.setFillColor(Color(i / 12.0, 0.5, 1 - i / 12.0));
    ctx.fillEllipse({i * 26.0, (i % 3) * 30.0, 60, 60});
  }
  return Image::decode(bc.image()->jpegData(0.8), 2);
}

JSONDelegate::PostArray Posts(int n) {
  JSONDelegate::PostArray posts;
  for (int i = 0; i < n; ++i) {
    auto p = std::make_shared<PostData>();
    p->dataID = std::make_shared<nlohmann::json>(i + 1);
    p->userID = std::make_shared<nlohmann::json>("user-" + std::to_string(i % 17));
    p->name = "Voice " + std::to_string(i + 1);
    p->comment = "A voice around here";
    p->coord = std::make_shared<Coord2D>(Coordinate{35.68 + ((i * 37) % 200 - 100) * 0.00008,
                                                    139.76 + ((i * 53) % 200 - 100) * 0.00008});
    p->create_date = 1.7e9 + i;
    posts.push_back(p);
  }
  posts[0]->imageURL = "https://media.invalid/photo.jpg";
  return posts;
}

// Arg 1: the author card shown over the map; 0: the same map without it (the peer).
void BM_DrawHomeMapWith200Pins(benchmark::State& state) {
  const bool card = state.range(0) != 0;
  testing_support::ManualLoop loop;
  std::string dir = (std::filesystem::temp_directory_path() / "tavri-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no temporary home");
    return;
  }
  Paths::setCurrentHome(dir);
  (void)Paths::current()->prepare();
  // Requests stay unanswered: the posts are handed to the screen directly.
  auto transport = FakeTransport::Install();
  {
    auto home = std::make_shared<SceneHome>();
    auto window = std::make_shared<Window>();
    window->setRootViewController(NavigationController::withRoot(home));
    window->makeKeyAndVisible();
    auto posts = Posts(200);
    home->responsePostData(posts);
    home->viewProfile->setPostData(posts[0]);
    home->viewProfile->imageBG->setImage(Photo());
    window->layoutIfNeeded();
    // The card slides in; it is drawn at rest (long before it fades).
    loop.runFor(UIInstantProfileView::kSlideDuration + 0.05);
    if (!card) home->viewProfile->setHidden(true);
    if (home->mapView->map->annotations().size() != 200) state.SkipWithError("pins missing");

    BitmapContext surface(window->bounds().size, 2);
    for (auto _ : state) {
      // The playing post's pin changes as play-all moves on, so the map redraws its pins.
      Renderer::drawScreen(surface.context(), *window);
    }
    state.counters["pins"] = double(home->mapView->map->annotations().size());
    Scene::setTopViewController(nullptr);
    window->setRootViewController(nullptr);
  }
  // The singletons that answer to the screen let it go before the process ends.
  ResetApplicationSingletons();
  SetTransport(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_DrawHomeMapWith200Pins)
    ->ArgName("card")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
