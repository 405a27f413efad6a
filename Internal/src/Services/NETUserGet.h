#pragma once
// Reading one user: GET /users/<id>.json.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "Services/NETBase.h"

class UserData;

class NETUserGetDelegate {
 public:
  virtual ~NETUserGetDelegate() = default;
  virtual void doneGetUser(const std::shared_ptr<UserData>& user) = 0;
  // The reply did not say success or held no "data".
  virtual void failedGetUser() = 0;
  // No reply came.
  virtual void failedGetUserConnection() = 0;
};

class NETUserGet : public NETBase {
 public:
  std::shared_ptr<NETUserGetDelegate> delegate;

  // Asks asynchronously for the user `userID`.
  void getUser(const std::string& userID);
  // The user `userID` read on the calling thread; nullptr when the reply does not say success.
  static std::shared_ptr<UserData> getUserSync(const std::string& userID);
  // The user of a reply's "data"; nullptr when it is no object or has no non-empty "id", which
  // would otherwise replace a record's id with nothing.
  static std::shared_ptr<UserData> makeUserFromData(const nlohmann::json* payload);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;
};
