/*
 * Keeps one shared AdNetwork per platform state behind a mutex and turns each request into a
 * service-log record under the service "ad". sendTrigger answers through the main run loop with a
 * copy of the answer last given to setTriggerAnswer, so a later setTriggerAnswer does not change
 * an answer that is already posted.
 */
#include "Platform/services/ad_network.h"

#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::shared_ptr<AdNetwork> instance;
};
Globals& G() { return PlatformState<Globals>(); }
const char kService[] = "ad";
}  // namespace

std::shared_ptr<AdNetwork> AdNetwork::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().instance) G().instance = std::make_shared<AdNetwork>();
  return G().instance;
}

void AdNetwork::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  // Replaces the instance outright; callers still holding the old pointer keep the old object and
  // its old answer.
  G().instance = std::make_shared<AdNetwork>();
}

void AdNetwork::sendDeviceIdentifier() {
  ServiceLog::Instance()->record(kService, "sendDeviceIdentifier",
                                 nlohmann::ordered_json::object());
}

void AdNetwork::sendTrigger(const std::string& triggerId, ImageCallback callback) {
  ServiceLog::Instance()->record(kService, "sendTrigger", {{"trigger", triggerId}});
  // Without a callback, the trigger is only recorded.
  if (!callback) return;
  AdImage answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is taken under the lock so a concurrent setTriggerAnswer cannot change it halfway,
    // and the posted task then owns its own copy.
    answer = answer_;
  }
  // The callback is posted to the main loop rather than called here.
  RunLoop::main().post([callback = std::move(callback), answer] {
    callback(answer.result, answer.imageURL, answer.width, answer.height);
  });
}

void AdNetwork::pushTrigger(const std::string& triggerId) {
  ServiceLog::Instance()->record(kService, "pushTrigger",
                                 {{"trigger", triggerId}, {"position", "statusArea"}});
}

void AdNetwork::setTriggerAnswer(AdImage answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = std::move(answer);
}

}  // namespace platform
