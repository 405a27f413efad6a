// Loading the home map from the local service: 100 posts stored around a point, the home screen's
// load around that point until its pins are drawn, against the bare signed request for the same
// page measured in the same run on a kept-alive connection, parsed as JSON (the target: at most 1.5
// times the bare request).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "AppSingletons.h"
#include "Interface/Scene/SceneHome.h"
#include "Location/UIMapHome.h"
#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "Services/AppEnvironment.h"
#include "Services/NETBase.h"
#include "Services/NETMessageGet.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/local_service.h"

using nlohmann::json;

namespace {

constexpr double kLat = 35.6812, kLng = 139.7671;
constexpr float kRange = 0.01f;

struct Fixture {
  testing_support::AppEnv env;
  testsupport::LocalService service;
  bool ready = false;

  Fixture() {
    if (!service.start()) return;
    platform::RunLoop::resetMain(std::make_shared<platform::RealClock>());
    auto settings = platform::Settings::load(service.settingsPath());
    if (!settings) return;
    platform::Settings::setCurrent(*settings);
    AppEnvironment::applyCurrent();
    platform::SetTransport(nullptr);
    auto reply = NETBase::PostConnectionSync(
        "/users.json", json{{"id", "bencher"}, {"password", "pw-bencher"}, {"name", "Bencher"}},
        nullptr);
    if (!reply) return;
    auto mine = UserDataManager::Instance()->mineData();
    mine->userData->user_id = (*reply)["data"]["id"].get<std::string>();
    mine->sessionToken = (*reply)["data"]["session_token"].get<std::string>();
    for (int i = 0; i < 100; ++i) {
      const double lat = kLat + ((i * 37) % 100 - 50) * 0.00015;
      const double lng = kLng + ((i * 53) % 100 - 50) * 0.00015;
      if (!NETBase::PostConnectionSync(
              "/posts/add.json",
              json{
                  {"body", "voice " + std::to_string(i)}, {"lat", lat}, {"lng", lng}, {"tag", {1}}},
              nullptr))
        return;
    }
    ready = true;
  }
  ~Fixture() {
    Scene::setTopViewController(nullptr);
    ResetApplicationSingletons();
    platform::SetURLLoadingConfig({});
  }
};

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The page the home screen asks for, as one signed request and nothing else, on one kept-alive
// connection as the application keeps its connections.
struct BareRequest : NETBase {
  CURL* curl = curl_easy_init();
  std::string caPath;
  ~BareRequest() { curl_easy_cleanup(curl); }

  double seconds() {
    const std::string query =
        NETMessageGet::PointQuery(static_cast<float>(kLat), static_cast<float>(kLng), kRange,
                                  "1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18", 0);
    const auto start = std::chrono::steady_clock::now();
    const auto request = MakeRequest("GET", "/posts.json", query);
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caPath.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_slist_free_all(headers);
    auto reply = nlohmann::json::parse(body, nullptr, false);
    benchmark::DoNotOptimize(reply);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? s : 0;
  }
};

void BM_HomeLoadUntilPinsDrawn(benchmark::State& state) {
  Fixture f;
  if (!f.ready) {
    state.SkipWithError("the local service did not come up");
    return;
  }
  auto home = std::make_shared<SceneHome>();
  auto window = std::make_shared<platform::Window>();
  window->setRootViewController(platform::NavigationController::withRoot(home));
  window->makeKeyAndVisible();
  auto& loop = platform::RunLoop::main();
  loop.runUntil([&] { return home->currentSectionObject && !home->reloading; }, 30);
  platform::BitmapContext surface(window->bounds().size, 2);

  BareRequest bareRequest;
  bareRequest.caPath = f.service.caPath();
  bareRequest.seconds();  // the connection made before timing, as the application's is
  double bare = 0, full = 0;
  std::size_t pins = 0;
  for (auto _ : state) {
    const double b = bareRequest.seconds();
    // The map's region is the point with the range as its span: the home screen's map search.
    home->mapView->map->setRegion({{kLat, kLng}, {kRange, kRange}}, false);
    const auto start = std::chrono::steady_clock::now();
    home->beginToReloadDataFromMapCenter();
    loop.runUntil([&] { return !home->reloading; }, 30);
    platform::Renderer::drawScreen(surface.context(), *window);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    bare += b;
    full += s;
    pins = home->mapView->map->annotations().size();
  }
  state.counters["pins"] = double(pins);
  state.counters["bare_ms"] = 1000 * bare / double(state.iterations());
  state.counters["ratio"] = bare > 0 ? full / bare : 0;
  window->setRootViewController(nullptr);
}
BENCHMARK(BM_HomeLoadUntilPinsDrawn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
