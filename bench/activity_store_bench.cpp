// The activity store as the screens use it: a fetch adds n activities (a tenth of them already
// stored), then the list reads the count and every row by index, newest first.
//
// Arguments: n; 1 for the store as it is, 0 with its index on `created` dropped; 1 to add the
// activities as one fetch, 0 as n fetches of one activity each (a commit per row).
// Counters: add/row and read/row are the time per row of each phase; run with
// --benchmark_counters_tabular=true.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "Platform/base/format.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/ActivityData.h"
#include "Services/ActivityManager.h"

namespace {

std::vector<std::shared_ptr<ActivityData>> MakeActivities(int n) {
  std::mt19937 random(42);
  std::vector<std::shared_ptr<ActivityData>> list;
  list.reserve(n);
  const int unique = n - n / 10;
  for (int i = 0; i < n; ++i) {
    // Every tenth object repeats an id given earlier.
    const int id = (i % 10 == 9) ? static_cast<int>(random() % std::max(1, unique)) : i - i / 10;
    auto a = std::make_shared<ActivityData>();
    a->data_id = std::to_string(id);
    a->type = "Like";
    a->from_user_id = std::string("u").append(std::to_string(id % 97));
    a->from_user_name = std::string("User ").append(std::to_string(id % 97));
    a->thumb =
        std::string("https://img.tavri.test/thumb/").append(std::to_string(id % 97)).append(".jpg");
    // Times over a year, in an order unrelated to the ids.
    const long seconds = static_cast<long>(random() % (365L * 86400));
    a->created = platform::Fmt("2014-%02d-%02d %02d:%02d:%02d.%d", 1 + seconds / (31 * 86400) % 12,
                               1 + seconds / 86400 % 28, seconds / 3600 % 24, seconds / 60 % 60,
                               seconds % 60, static_cast<int>(random() % 10));
    a->path = "/posts/" + std::to_string(id) + ".json";
    list.push_back(std::move(a));
  }
  return list;
}

void BM_AddThenReadAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool indexed = state.range(1) != 0;
  const bool oneFetch = state.range(2) != 0;
  char pattern[] = "/var/tmp/tavri-bench-XXXXXX";
  const std::string home = mkdtemp(pattern);
  platform::Paths::setCurrentHome(home);
  if (!platform::Paths::current()->prepare()) state.SkipWithError("no Documents folder");
  const auto list = MakeActivities(n);
  const std::string file = platform::Paths::current()->documentsFile(ActivityManager::kFileName);

  double addSeconds = 0, readSeconds = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ActivityManager::resetInstance();
    std::filesystem::remove(file);
    auto store = ActivityManager::Instance();
    if (!indexed) {
      store->activityDB->inDatabase([](platform::Database& db) {
        (void)db.executeUpdate("DROP INDEX IF EXISTS activity_data_created;");
      });
    }
    state.ResumeTiming();

    auto start = std::chrono::steady_clock::now();
    if (oneFetch) {
      store->addData(list);
    } else {
      for (const auto& a : list) store->addData({a});
    }
    auto added = std::chrono::steady_clock::now();
    rows = store->getActivityCount();
    for (int i = 0; i < rows; ++i) benchmark::DoNotOptimize(store->getActivityDataFromIndex(i));
    auto read = std::chrono::steady_clock::now();
    addSeconds += std::chrono::duration<double>(added - start).count();
    readSeconds += std::chrono::duration<double>(read - added).count();
  }
  ActivityManager::resetInstance();
  std::filesystem::remove_all(home);
  if (rows != n - n / 10) state.SkipWithError("unexpected row count");

  const double iterations = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["add/row_us"] = addSeconds / iterations / n * 1e6;
  state.counters["read/row_us"] = readSeconds / iterations / rows * 1e6;
  state.counters["total/row_us"] = (addSeconds + readSeconds) / iterations / n * 1e6;
}

BENCHMARK(BM_AddThenReadAll)
    ->ArgsProduct({{1000, 10000}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
// A commit per row costs a disk write each: measured at the smaller size only.
BENCHMARK(BM_AddThenReadAll)
    ->Args({1000, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
