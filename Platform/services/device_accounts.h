#pragma once
// The accounts of outside services set up on the device (Twitter, Facebook) and the application's
// access to them. The accounts come from the device options; each one names its identifier, user
// name, properties and credentials (the credentials stay inside the platform layer):
//
//   "accounts": {
//     "twitter":  [{"identifier": "T-1", "username": "alice", "properties": {"user_id": "12"},
//                   "credentials": {"oauth_token": "...", "oauth_token_secret": "..."}}],
//     "facebook": [{"identifier": "F-1", "username": "alice@example.com",
//                   "properties": {"uid": "1000"}, "credentials": {"access_token": "..."}}],
//     "access":   {"twitter": "granted", "facebook": {"granted": false, "error": "text"}}
//   }
//
// The application asks for access to the accounts of a type; the user's answer is the "access"
// entry of that type ("granted" or "denied", or an object with "granted" and an optional error
// text; granted when absent), or what a test's responder answers. Each answer sets the access to
// that type for the whole process until the next request. Without access the accounts of the type
// are not handed out. Every request is recorded in the service log (service "accounts").
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/error.h"

namespace platform {

inline constexpr char kAccountTypeTwitter[] = "twitter";
inline constexpr char kAccountTypeFacebook[] = "facebook";

// Who may see what a Facebook access lets the application publish.
inline constexpr char kFacebookAudienceOnlyMe[] = "only_me";
inline constexpr char kFacebookAudienceFriends[] = "friends";
inline constexpr char kFacebookAudienceEveryone[] = "everyone";

// The error domain of refused access requests.
inline constexpr char kAccountsErrorDomain[] = "platform.accounts";
enum AccountsErrorCode : int {
  kAccountsErrorPermissionDenied = 1,
  kAccountsErrorMissingOptions = 2,
  kAccountsErrorUnknownType = 3,
};

// Options of an access request. A Facebook request needs the application id.
struct AccountAccessOptions {
  std::string facebookAppId;
  std::vector<std::string> facebookPermissions;
  std::string facebookAudience;
};

// A JSON scalar as text: texts as they stand, integers exactly, other numbers in their shortest
// form that reads back the same, booleans "1"/"0"; nullopt for null, objects and lists.
std::optional<std::string> JSONScalarText(const nlohmann::json& value);

class AccountType {
 public:
  explicit AccountType(std::string identifier) : identifier_(std::move(identifier)) {}
  const std::string& identifier() const { return identifier_; }
  // Whether the last access request for this type was granted.
  bool accessGranted() const;

 private:
  std::string identifier_;
};

class Account {
 public:
  Account(std::shared_ptr<AccountType> type, std::string identifier, std::string username,
          std::shared_ptr<const nlohmann::json> properties);

  const std::string& identifier() const { return identifier_; }
  const std::string& username() const { return username_; }
  const std::shared_ptr<AccountType>& accountType() const { return type_; }
  // An object (possibly empty).
  const nlohmann::json& properties() const { return *properties_; }
  // The value at a dotted key path ("identifier", "username", "properties.user_id") as text:
  // JSONScalarText of the value; nullopt when the path leads nowhere.
  std::optional<std::string> valueForKeyPath(const std::string& keyPath) const;

 private:
  std::shared_ptr<AccountType> type_;
  std::string identifier_;
  std::string username_;
  std::shared_ptr<const nlohmann::json> properties_;
};

struct AccountAccessAnswer {
  bool granted = true;
  // The description of the error that comes with the answer.
  std::optional<std::string> error;
};

class AccountStore {
 public:
  using AccessCompletion = std::function<void(bool granted, const std::optional<Error>& error)>;
  using AccessResponder = std::function<AccountAccessAnswer(
      const std::string& accountType, const std::optional<AccountAccessOptions>& options)>;

  AccountStore() = default;

  // "twitter" or "facebook"; nullptr for any other identifier.
  std::shared_ptr<AccountType> accountTypeWithAccountTypeIdentifier(
      const std::string& identifier) const;
  // The device's accounts of the type in the order of the device options; empty without access.
  std::vector<std::shared_ptr<Account>> accountsWithAccountType(
      const std::shared_ptr<AccountType>& type) const;
  // The account with that identifier among the types the application has access to; nullptr
  // when there is none.
  std::shared_ptr<Account> accountWithIdentifier(const std::string& identifier) const;

  // Asks the user for access to the accounts of `type`. `completion` runs exactly once, on a
  // worker thread, also when the request is refused at once (a Facebook request without an
  // application id, an unknown type).
  void requestAccessToAccountsWithType(const std::shared_ptr<AccountType>& type,
                                       const std::optional<AccountAccessOptions>& options,
                                       AccessCompletion completion) const;

  // ---- the device and the process
  // Whether the device has at least one account of the type set up (whatever the access).
  static bool deviceHasAccountsOfType(const std::string& accountType);
  static bool isAccessGranted(const std::string& accountType);
  // Replaces the device options' answer (nullptr restores it). Called on the worker thread.
  static void setAccessResponder(AccessResponder responder);
  // Tests: no access to any type, the device options' answers.
  static void resetAccess();
};

}  // namespace platform
