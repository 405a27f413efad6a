#pragma once
// Reading the signed-in user's activities newer than a time: GET /activities/<user id>.json?after=.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/NETBase.h"

class ActivityData;

class NETActivityGetDelegate {
 public:
  virtual ~NETActivityGetDelegate() = default;
  // The activities of a successful reply, in reply order (possibly none).
  virtual void doneActivityGet(const std::vector<std::shared_ptr<ActivityData>>& activities) = 0;
  // The reply did not say success, or no reply came.
  virtual void failedActivityGet() {}
};

class NETActivityGet : public NETBase {
 public:
  std::shared_ptr<NETActivityGetDelegate> delegate;

  // Starts the request for the activities of `userID` created after `after_time` (seconds since
  // 1970); returns at once. Without a user id nothing is sent and the failed callback comes at
  // once.
  void getAcivityData(const std::optional<std::string>& userID, double after_time,
                      std::shared_ptr<NETActivityGetDelegate> delegate);

  // The query text, "after=" and the time with six decimals.
  static std::string AfterQuery(double time);
  // One ActivityData for each object of a reply's "data" list, in reply order.
  static std::vector<std::shared_ptr<ActivityData>> makeActivityArray(const nlohmann::json& data);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;

 private:
  void sendFailed();
};
