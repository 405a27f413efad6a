// The memory of the whole application used end to end: journeys 1 to 4 (a first run with a face,
// a recorded post with a photo, a second user liking and commenting by voice, the first user
// hearing of it) in one process against the seeded local service over TLS. Counter: peak_rss_mb,
// the process's peak resident memory afterwards (the service runs in its own process); the
// bound is 150 MB in a Release build.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "support/journeys.h"

namespace {

double PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_JourneysOneToFour(benchmark::State& state) {
  for (auto _ : state) {
    testing_support::JourneyWorld world;
    world.compareGoldens = false;
    auto started = world.start();
    if (!started) {
      state.SkipWithError(started.message());
      return;
    }
    auto done = testing_support::JourneyFirstUserHears(world);
    if (!done) {
      state.SkipWithError(done.message());
      return;
    }
  }
  state.counters["peak_rss_mb"] = PeakResidentMB();
  state.counters["bound_mb"] = 150;
}

BENCHMARK(BM_JourneysOneToFour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
