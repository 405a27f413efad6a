// The activity store as the screens use it: a fetch adds n activities (a tenth of them already
// stored), then the list reads the count and every row by index, newest first.
//
// Arguments: n; 1 for the store as it is, 0 with its index on `created` dropped; 1 to add the
// activities as one fetch, 0 as n fetches of one activity each (a commit per row).
// Counters: add/row and read/row are the time per row of each phase; run with
// --benchmark_counters_tabular=true.
//
// BM_NotifyRead/n/indexed: a stored list of n notifications as the notification screen reads it
// after each fetch (the rows read ahead dropped): the first 200 rows in order, in µs a row, with
// the store as it is (1) or its index on `created` dropped (0).
//
// BM_Read/n/order: a stored list of n activities read through the store, in order (0), at random
// places (1) or from the end upwards (2), in µs a row, beside bare SQLite reading the same rows of
// the same file into the same objects (bare/row_us): in order and upwards it steps through one
// query in that order, at random it looks each row up by its rowid (the list's rowids known
// beforehand). Before each pass the store drops the rows it read ahead (a fetch that brought
// nothing); the list's order, read once the first row is asked out of order, stays while the
// file is unchanged. first_jump_ms is that first out-of-order row of a store just opened, the
// order read with it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "Platform/base/format.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/ActivityData.h"
#include "Services/ActivityManager.h"
#include "Services/NotifyData.h"
#include "Services/NotifyManager.h"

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

void BM_Read(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int order = static_cast<int>(state.range(1));
  char pattern[] = "/var/tmp/tavri-bench-XXXXXX";
  const std::string home = mkdtemp(pattern);
  platform::Paths::setCurrentHome(home);
  if (!platform::Paths::current()->prepare()) state.SkipWithError("no Documents folder");
  const std::string file = platform::Paths::current()->documentsFile(ActivityManager::kFileName);
  ActivityManager::resetInstance();
  auto store = ActivityManager::Instance();
  store->addData(MakeActivities(n));
  const int rows = store->getActivityCount();
  std::vector<int> indexes(static_cast<size_t>(std::min(rows, 2000)));
  std::mt19937 random(9);
  for (size_t i = 0; i < indexes.size(); ++i) {
    indexes[i] = order == 0   ? static_cast<int>(i)
                 : order == 1 ? static_cast<int>(random() % static_cast<unsigned>(rows))
                              : rows - 1 - static_cast<int>(i);
  }
  double seconds = 0;
  for (auto _ : state) {
    store->addData({});  // nothing added: the rows read ahead are dropped
    auto start = std::chrono::steady_clock::now();
    for (int i : indexes) benchmark::DoNotOptimize(store->getActivityDataFromIndex(i));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double reads = static_cast<double>(state.iterations()) * indexes.size();
  state.counters["row_us"] = seconds / reads * 1e6;

  {
    // The peer: the same rows read with the C interface into the same objects.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string columns =
        "SELECT id, type, from_user_id, from_user_name, thumb, is_read, created, path "
        "FROM activity_data ";
    std::vector<sqlite3_int64> rowids;
    if (order == 1) {
      sqlite3_stmt* all = nullptr;
      sqlite3_prepare_v2(db, "SELECT rowid FROM activity_data ORDER BY created DESC, rowid DESC",
                         -1, &all, nullptr);
      std::vector<sqlite3_int64> listed;
      while (sqlite3_step(all) == SQLITE_ROW) listed.push_back(sqlite3_column_int64(all, 0));
      sqlite3_finalize(all);
      for (int i : indexes) rowids.push_back(listed[static_cast<size_t>(i)]);
    }
    const std::string sql = columns + (order == 0   ? "ORDER BY created DESC, rowid DESC"
                                       : order == 1 ? "WHERE rowid = ?"
                                                    : "ORDER BY created ASC, rowid ASC");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    auto text = [&](int c) -> std::optional<std::string> {
      auto t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      if (!t) return std::nullopt;
      return std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
    };
    auto make = [&] {
      auto a = std::make_shared<ActivityData>();
      a->data_id = text(0);
      a->type = text(1);
      a->from_user_id = text(2);
      a->from_user_name = text(3);
      a->thumb = text(4);
      a->is_read = sqlite3_column_int(stmt, 5) != 0;
      a->created = text(6);
      a->path = text(7);
      benchmark::DoNotOptimize(a);
    };
    double bare = 0;
    int passes = 0;
    for (; passes < std::max<int>(3, static_cast<int>(state.iterations())); ++passes) {
      auto start = std::chrono::steady_clock::now();
      if (order == 1) {
        for (sqlite3_int64 rowid : rowids) {
          sqlite3_reset(stmt);
          sqlite3_bind_int64(stmt, 1, rowid);
          if (sqlite3_step(stmt) == SQLITE_ROW) make();
        }
      } else {
        sqlite3_reset(stmt);
        for (size_t i = 0; i < indexes.size() && sqlite3_step(stmt) == SQLITE_ROW; ++i) make();
      }
      bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["bare/row_us"] = bare / (static_cast<double>(passes) * indexes.size()) * 1e6;
  }
  if (order == 1) {
    ActivityManager::resetInstance();
    auto opened = ActivityManager::Instance();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(opened->getActivityDataFromIndex(rows / 2));
    state.counters["first_jump_ms"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
  }
  ActivityManager::resetInstance();
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_Read)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NotifyRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool indexed = state.range(1) != 0;
  char pattern[] = "/var/tmp/tavri-bench-XXXXXX";
  const std::string home = mkdtemp(pattern);
  platform::Paths::setCurrentHome(home);
  if (!platform::Paths::current()->prepare()) state.SkipWithError("no Documents folder");
  NotifyManager::resetInstance();
  auto store = NotifyManager::Instance();
  std::vector<std::shared_ptr<NotifyData>> list;
  std::mt19937 random(7);
  for (int i = 0; i < n; ++i) {
    auto d = std::make_shared<NotifyData>();
    d->data_id = "n" + std::to_string(i);
    d->title = "Notice " + std::to_string(i);
    d->body = "A word from the service to everyone.";
    const long seconds = static_cast<long>(random() % (365L * 86400));
    d->created = platform::Fmt("2014-%02d-%02d %02d:%02d:%02d", 1 + seconds / (31 * 86400) % 12,
                               1 + seconds / 86400 % 28, seconds / 3600 % 24, seconds / 60 % 60,
                               seconds % 60);
    list.push_back(std::move(d));
  }
  store->addData(list);
  if (!indexed) {
    store->notifyDB->inDatabase([](platform::Database& db) {
      (void)db.executeUpdate("DROP INDEX IF EXISTS notify_data_created;");
    });
  }
  constexpr int kRows = 200;
  double seconds = 0;
  for (auto _ : state) {
    store->addData({});  // nothing added: the rows read ahead are dropped
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) benchmark::DoNotOptimize(store->getNotifyDataFromIndex(i));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["row_us"] = seconds / (static_cast<double>(state.iterations()) * kRows) * 1e6;
  NotifyManager::resetInstance();
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_NotifyRead)
    ->ArgsProduct({{100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
