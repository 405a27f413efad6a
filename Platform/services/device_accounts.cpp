/*
 * Serves the device's Twitter and Facebook accounts from the device options, gated by a
 * process-wide map of access answers that is kept in the platform state with an optional
 * responder. requestAccessToAccountsWithType records the request, then on a global dispatch queue
 * checks the type and options, asks the responder or else the options' "accounts"/"access" entry,
 * stores the outcome in the map and calls the completion. accountsWithAccountType and
 * accountWithIdentifier read that map, so they return nothing for a type until a granted request
 * has finished. Account::valueForKeyPath walks dotted paths into the properties JSON and renders
 * scalars through JSONScalarText.
 */
#include "Platform/services/device_accounts.h"

#include <charconv>
#include <exception>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/system_text.h"
#include "Platform/services/service_log.h"

namespace platform {

using nlohmann::json;

namespace {

const char kService[] = "accounts";

struct AccessState {
  std::mutex mutex;
  std::map<std::string, bool> granted;
  AccountStore::AccessResponder responder;
};

AccessState& State() { return PlatformState<AccessState>(); }

// Only the two type constants count; any other identifier gets a null AccountType and an
// unknown-type error.
bool KnownType(const std::string& type) {
  return type == kAccountTypeTwitter || type == kAccountTypeFacebook;
}

const std::vector<DeviceAccount>& DeviceAccountsOf(const DeviceOptions& options,
                                                   const std::string& type) {
  // A static empty list, so the returned reference stays valid for unknown types.
  static const std::vector<DeviceAccount> none;
  if (type == kAccountTypeTwitter) return options.twitterAccounts;
  if (type == kAccountTypeFacebook) return options.facebookAccounts;
  return none;
}

// The device options' answer: "access": {"<type>": "granted" | "denied" | {"granted": b,
// "error": "text"}}; granted when absent.
AccountAccessAnswer DeviceOptionsAnswer(const std::string& type) {
  // Starts as granted, so every missing or wrongly typed level returns a grant with no error.
  AccountAccessAnswer answer;
  const json& doc = DeviceOptions::current()->raw();
  if (!doc.is_object()) return answer;
  auto accounts = doc.find("accounts");
  if (accounts == doc.end() || !accounts->is_object()) return answer;
  auto access = accounts->find("access");
  if (access == accounts->end() || !access->is_object()) return answer;
  auto entry = access->find(type);
  if (entry == access->end()) return answer;
  if (entry->is_string()) {
    // Any text other than "denied" grants, "granted" as well as anything else.
    answer.granted = entry->get<std::string>() != "denied";
  } else if (entry->is_boolean()) {
    answer.granted = entry->get<bool>();
  } else if (entry->is_object()) {
    auto g = entry->find("granted");
    // A missing or non-boolean "granted" keeps the default, so {"error": "x"} grants and still
    // carries an error, which becomes a permission-denied error next to granted true.
    if (g != entry->end() && g->is_boolean()) answer.granted = g->get<bool>();
    auto e = entry->find("error");
    if (e != entry->end() && e->is_string()) answer.error = e->get<std::string>();
  }
  return answer;
}

json OptionsRecord(const std::optional<AccountAccessOptions>& options) {
  // Null when no options were given, so the log entry shows null.
  if (!options) return nullptr;
  return json{{"facebookAppId", options->facebookAppId},
              {"facebookPermissions", options->facebookPermissions},
              {"facebookAudience", options->facebookAudience}};
}

Error AccessError(int code, std::string text) {
  return Error{kAccountsErrorDomain, code, std::move(text), ""};
}

}  // namespace

std::optional<std::string> JSONScalarText(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get<std::string>();
    case json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case json::value_t::number_float: {
      char buf[64];
      // Without a precision, to_chars writes the shortest text that reads back to the same double:
      // 2.5 gives "2.5" and 1e20 gives "1e+20".
      auto r = std::to_chars(buf, buf + sizeof buf, value.get<double>());
      return std::string(buf, r.ptr);
    }
    case json::value_t::boolean:
      return value.get<bool>() ? "1" : "0";
    default:
      return std::nullopt;
  }
}

// Reads the process-wide map, so every AccountType with the same identifier answers alike.
bool AccountType::accessGranted() const { return AccountStore::isAccessGranted(identifier_); }

Account::Account(std::shared_ptr<AccountType> type, std::string identifier, std::string username,
                 std::shared_ptr<const json> properties)
    : type_(std::move(type)),
      identifier_(std::move(identifier)),
      username_(std::move(username)),
      properties_(properties ? std::move(properties)
                             : std::make_shared<const json>(json::object())) {}

std::optional<std::string> Account::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "identifier") return identifier_;
  if (keyPath == "username") return username_;
  const std::string prefix = "properties";
  // "properties.a.b": pos starts at 10 on '.', the first key is "a" (end 12, length 1), pos moves
  // to 12, then the key is "b" to the end. A name such as "propertiesX" passes this prefix test
  // but stops at the '.' check.
  if (keyPath.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const json* node = properties_.get();
  std::size_t pos = prefix.size();
  while (pos < keyPath.size()) {
    if (keyPath[pos] != '.') return std::nullopt;
    std::size_t end = keyPath.find('.', pos + 1);
    std::string key = keyPath.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
    // Lists and scalars cannot be entered, so a path through them leads nowhere.
    if (!node->is_object()) return std::nullopt;
    auto it = node->find(key);
    if (it == node->end()) return std::nullopt;
    node = &*it;
    pos = end == std::string::npos ? keyPath.size() : end;
  }
  // The path "properties" alone reaches the whole object, which gives nullopt.
  return JSONScalarText(*node);
}

std::shared_ptr<AccountType> AccountStore::accountTypeWithAccountTypeIdentifier(
    const std::string& identifier) const {
  if (!KnownType(identifier)) return nullptr;
  return std::make_shared<AccountType>(identifier);
}

std::vector<std::shared_ptr<Account>> AccountStore::accountsWithAccountType(
    const std::shared_ptr<AccountType>& type) const {
  std::vector<std::shared_ptr<Account>> out;
  // A null type and a type without a granted answer both give an empty list.
  if (!type || !isAccessGranted(type->identifier())) return out;
  auto options = DeviceOptions::current();
  for (const DeviceAccount& a : DeviceAccountsOf(*options, type->identifier()))
    out.push_back(std::make_shared<Account>(type, a.identifier, a.username, a.properties));
  return out;
}

std::shared_ptr<Account> AccountStore::accountWithIdentifier(const std::string& identifier) const {
  // Builds fresh Account objects on each call; Twitter is searched first, so an identifier that
  // appears under both types resolves to Twitter.
  for (const char* type : {kAccountTypeTwitter, kAccountTypeFacebook}) {
    for (auto& account : accountsWithAccountType(accountTypeWithAccountTypeIdentifier(type)))
      if (account->identifier() == identifier) return account;
  }
  return nullptr;
}

void AccountStore::requestAccessToAccountsWithType(
    const std::shared_ptr<AccountType>& type, const std::optional<AccountAccessOptions>& options,
    AccessCompletion completion) const {
  // A null type gives an empty identifier, which later fails KnownType and yields the unknown-type
  // error.
  const std::string typeId = type ? type->identifier() : std::string();
  // Recorded on the caller's thread before the work is queued, so the log holds the request even
  // before the completion runs.
  ServiceLog::Instance()->record(kService, "requestAccess",
                                 {{"type", typeId}, {"options", OptionsRecord(options)}});
  DispatchQueue::global(DispatchQueue::Priority::Default)
      .async([typeId, options, completion = std::move(completion)] {
        bool granted = false;
        std::optional<Error> error;
        try {
          // Checked in order: unknown type, then a Facebook request without an application id,
          // then the answer.
          if (!KnownType(typeId)) {
            error =
                AccessError(kAccountsErrorUnknownType,
                            FormatPlaceholders(SystemText("No accounts of the type \"%@\" exist."),
                                               {FormatArg(typeId)}));
          } else if (typeId == kAccountTypeFacebook &&
                     (!options || options->facebookAppId.empty())) {
            error = AccessError(kAccountsErrorMissingOptions,
                                SystemText("The Facebook application id is missing."));
          } else {
            AccessResponder responder;
            {
              std::lock_guard<std::mutex> lock(State().mutex);
              // Copied under the lock and called outside it, so a responder may call
              // setAccessResponder or isAccessGranted without deadlocking on the non-recursive
              // mutex.
              responder = State().responder;
            }
            AccountAccessAnswer answer =
                responder ? responder(typeId, options) : DeviceOptionsAnswer(typeId);
            granted = answer.granted;
            if (answer.error) error = AccessError(kAccountsErrorPermissionDenied, *answer.error);
          }
        } catch (const std::exception& e) {
          granted = false;
          error = AccessError(kAccountsErrorPermissionDenied, e.what());
        } catch (...) {
          granted = false;
          error =
              AccessError(kAccountsErrorPermissionDenied, SystemText("The access request failed."));
        }
        // Refusals for a known type, such as a Facebook request without an application id, also
        // store false and revoke an earlier grant; unknown types are never stored.
        if (KnownType(typeId)) {
          std::lock_guard<std::mutex> lock(State().mutex);
          State().granted[typeId] = granted;
        }
        try {
          // An exception thrown by the completion is logged and dropped, so it never leaves the
          // worker.
          if (completion) completion(granted, error);
        } catch (...) {
          Log("Accounts: an access completion failed");
        }
      });
}

bool AccountStore::deviceHasAccountsOfType(const std::string& accountType) {
  // Ignores access; it only checks that the options list at least one account.
  return !DeviceAccountsOf(*DeviceOptions::current(), accountType).empty();
}

bool AccountStore::isAccessGranted(const std::string& accountType) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().granted.find(accountType);
  // A type never answered counts as not granted.
  return it != State().granted.end() && it->second;
}

void AccountStore::setAccessResponder(AccessResponder responder) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().responder = std::move(responder);
}

void AccountStore::resetAccess() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().granted.clear();
  // Clearing the responder makes later requests fall back to the device options' answers.
  State().responder = nullptr;
}

}  // namespace platform
