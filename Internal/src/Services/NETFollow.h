#pragma once
// Following a user (POST /follows/<user id>.json) or ending the follow (DELETE on the same path).
#include <memory>
#include <string>

#include "Services/NETBase.h"

class NETFollowDelegate {
 public:
  virtual ~NETFollowDelegate() = default;
  virtual void doneFollow() = 0;
  // The reply did not say success, or no reply came.
  virtual void failedFollow() = 0;
};

class NETFollow : public NETBase {
 public:
  std::shared_ptr<NETFollowDelegate> delegate;

  // Follows `userID` when `enable` is true, unfollows otherwise.
  void postToServer(const std::string& userID, bool enable);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  // After the frame's "Error" alert the delegate hears failedFollow, so that whatever waits for
  // the answer stops waiting.
  void didFailWithError(const platform::Error& error) override;
};
