#pragma once
// Creating the account (POST /users.json with a new random password), editing the profile
// (POST /users/<id>.json) and setting a new password for the account recovery.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Services/NETBase.h"

class AccountResult;

class NETAccountDelegate {
 public:
  virtual ~NETAccountDelegate() = default;
  // The result carries the password the request sent (absent after a profile edit).
  virtual void donePost(std::shared_ptr<AccountResult> result) = 0;
  virtual void failedPost() = 0;
};

class NETAccount : public NETBase {
 public:
  std::optional<std::string> name;
  std::optional<std::string> profile;
  std::optional<std::string> area;
  std::optional<std::string> password;
  std::optional<std::string> id;
  std::int32_t category = 0;
  std::shared_ptr<NETAccountDelegate> delegate;

  // Sends the new account: "id" is the own user id (a new UUID when it is empty), "password" a
  // new random password. Absent texts are sent as "".
  void createAccount(const std::optional<std::string>& name,
                     const std::optional<std::string>& profile,
                     const std::optional<std::string>& area,
                     const std::optional<std::string>& userID,
                     const std::optional<std::string>& image,
                     const std::optional<std::string>& thumb, std::int32_t category);
  // Sends the profile of `userID`. Absent texts are sent as "".
  void postAccount(const std::optional<std::string>& name,
                   const std::optional<std::string>& profile,
                   const std::optional<std::string>& area, const std::optional<std::string>& userID,
                   const std::optional<std::string>& image, const std::optional<std::string>& thumb,
                   std::int32_t category);
  // Sets the password of `userID` on the calling thread; true when the reply says success.
  static bool restorePassword(const std::string& password, const std::string& userID);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;

 private:
  void send(const std::string& path, const nlohmann::json& body);
};
