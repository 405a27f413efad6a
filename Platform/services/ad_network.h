#pragma once
// Stand-in of the ad network's client. It records what the application asks and answers a trigger
// with the ad image set by setTriggerAnswer (by default "no ad": result 1, no image).
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The answer to an ad trigger: result 0 means an ad image at imageURL of width x height pixels.
struct AdImage {
  int result = 1;
  std::string imageURL;
  int width = 0;
  int height = 0;
};

class AdNetwork {
 public:
  static std::shared_ptr<AdNetwork> Instance();
  static void resetInstance();

  void sendDeviceIdentifier();
  // Asks for the ad of a trigger; `callback(result, imageURL, width, height)` runs later on the
  // main loop. The caller binds its target weakly.
  using ImageCallback =
      std::function<void(int result, const std::string& imageURL, int width, int height)>;
  void sendTrigger(const std::string& triggerId, ImageCallback callback);
  // Shows the trigger's ad on the status area.
  void pushTrigger(const std::string& triggerId);

  // Tests and scripted runs: the answer of later triggers.
  void setTriggerAnswer(AdImage answer);

 private:
  mutable std::mutex mutex_;
  AdImage answer_;
};

}  // namespace platform
