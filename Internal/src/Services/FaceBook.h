#pragma once
// Shares to the user's Facebook timeline through the Facebook account set up on the device. The
// platform asks the user for access, keeps the credentials and signs the requests.
#include <memory>
#include <optional>
#include <string>

#include "Platform/base/singleton.h"
#include "Platform/services/device_accounts.h"

class FaceBook : public platform::Singleton<FaceBook> {
 public:
  FaceBook();
  // Asks for access with the "email" permission and waits for the answer (the run loop turns
  // meanwhile); runs once, when Instance() first makes the client.
  void instanceDidLoad();

  // Asks for access with the "publish_actions" permission and takes the device's first Facebook
  // account; shows an alert when no account can be used. A found account is kept for the process.
  void getAccountID();
  // Posts `message` with the link `linkURL` to the user's feed. True when the Graph API accepted
  // it (a status of 200 to 299); otherwise a "FaceBookError" alert and false.
  bool post(const std::string& message, const std::string& linkURL);

  std::optional<std::string> accountID;
  std::shared_ptr<platform::Account> account;
  std::shared_ptr<platform::AccountStore> accountStore;
  std::shared_ptr<platform::AccountType> accountType;
};
