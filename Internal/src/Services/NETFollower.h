#pragma once
// One page of the users a user follows (GET /follows/from/<id>.json) or of the users who follow
// them (GET /follows/to/<id>.json), with the query "page=<n+1>&limit=<limit>".
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "Services/NETBase.h"

class UserData;

class NETFollowerDelegate {
 public:
  virtual ~NETFollowerDelegate() = default;
  virtual void doneGetFollower(const std::vector<std::shared_ptr<UserData>>& users) {}
  virtual void failedGetFollower() {}
};

class NETFollower : public NETBase {
 public:
  // The list asked for is the users this user follows (each element's "to_user"); otherwise the
  // user's followers (each element's "from_user").
  bool isFrom = false;
  std::shared_ptr<NETFollowerDelegate> delegate;

  // Page `page` (0-based) of `limit` users.
  void getFollower(const std::string& userID, int limit, int page, bool isFrom);

  // Keeps the response; no status alert of any kind (the status is judged at the end).
  void connection_didReceiveResponse(const std::shared_ptr<platform::URLConnection>& conn,
                                     const platform::URLResponse& response) override;
  // Status up to 300 and "success" true: the users; anything else: failedGetFollower.
  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  // After the frame's "Error" alert the delegate hears failedGetFollower.
  void didFailWithError(const platform::Error& error) override;

  // The users of a reply's "data" list: for each non-empty object element, its "to_user"
  // (`isFrom`) or "from_user" object; a missing or wrongly shaped one gives an empty user.
  static std::vector<std::shared_ptr<UserData>> makeUsers(const nlohmann::json& data, bool isFrom);
};
