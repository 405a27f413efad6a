#include "Platform/base/context.h"

#include <chrono>
#include <utility>

#include "Platform/base/clock.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"

namespace platform {

int OutstandingBackgroundWork();

namespace {
std::atomic<Environment*> gCurrent{nullptr};  // allow-listed: the one pointer to the context
std::mutex gDefaultMutex;                     // allow-listed: guards making the default one

// How long the end of an environment waits for work still running on the global queues.
constexpr std::chrono::seconds kBackgroundDrainLimit{10};

void WaitForBackgroundWork() {
  const auto start = std::chrono::steady_clock::now();
  while (OutstandingBackgroundWork() > 0) {
    if (std::chrono::steady_clock::now() - start > kBackgroundDrainLimit) {
      Log("environment: background work still running at the end; not waiting longer");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
}  // namespace

void StateStore::clear() {
  // What a destructor makes while the store empties is dropped in a further round.
  for (int round = 0; round < 8; ++round) {
    std::vector<std::shared_ptr<void>> old;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (entries_.empty()) return;
      old.swap(entries_);
      index_.clear();
    }
    while (!old.empty()) old.pop_back();
  }
}

bool StateStore::empty() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return entries_.empty();
}

Environment::Environment(std::shared_ptr<Clock> clock)
    : loop_(std::make_unique<RunLoop>(clock ? std::move(clock) : std::make_shared<RealClock>())),
      mainThread_(std::this_thread::get_id()) {
  previous_ = gCurrent.exchange(this);
}

Environment::~Environment() {
  // The application has ended (the loop no longer runs); what still runs on the global queues
  // finishes against the state it knew, then the state goes, the application's first, and the
  // loop last, so that every destructor on the way still finds it.
  WaitForBackgroundWork();
  if (auto* app = application_.load()) app->clear();
  applicationFallback_.clear();
  platform_.clear();
  WaitForBackgroundWork();
  configuration_.clear();
  // Tasks and timers that the loop drops may hold the last reference to something whose
  // destructor still asks for state or the loop: that goes in a further round, within this
  // environment.
  for (int round = 0; round < 4; ++round) {
    std::unique_ptr<RunLoop> old;
    {
      std::lock_guard<std::mutex> lock(loopMutex_);
      old = std::move(loop_);
    }
    if (!old) break;
    old.reset();
    applicationFallback_.clear();
    platform_.clear();
    configuration_.clear();
  }
  Environment* self = this;
  if (!gCurrent.compare_exchange_strong(self, previous_)) {
    // Destroyed out of order: leave the newer one current.
    Log("environment: ended while a newer one is current");
  }
}

Environment* Environment::currentOrNull() { return gCurrent.load(); }

Environment& Environment::current() {
  if (auto* e = gCurrent.load()) return *e;
  std::lock_guard<std::mutex> lock(gDefaultMutex);
  if (auto* e = gCurrent.load()) return *e;
  // Never destroyed: a process that builds no environment keeps this one until it exits.
  return *new Environment();
}

RunLoop& Environment::loop() {
  std::lock_guard<std::mutex> lock(loopMutex_);
  if (!loop_) loop_ = std::make_unique<RunLoop>(std::make_shared<RealClock>());
  return *loop_;
}

void Environment::replaceLoop(std::shared_ptr<Clock> clock) {
  std::unique_ptr<RunLoop> old;
  {
    std::lock_guard<std::mutex> lock(loopMutex_);
    old = std::move(loop_);
    loop_ = std::make_unique<RunLoop>(clock ? std::move(clock) : std::make_shared<RealClock>());
    mainThread_ = std::this_thread::get_id();
  }
  old.reset();
}

bool Environment::isMainThread() const { return std::this_thread::get_id() == mainThread_.load(); }

StateStore& Environment::state(ResetGroup group) {
  if (group == ResetGroup::Platform) return platform_;
  if (auto* app = application_.load()) return *app;
  return applicationFallback_;
}

StateStore* Environment::attachApplication(StateStore* store) {
  return application_.exchange(store);
}

void Environment::resetState() {
  if (auto* app = application_.load()) app->clear();
  applicationFallback_.clear();
  platform_.clear();
}

}  // namespace platform
