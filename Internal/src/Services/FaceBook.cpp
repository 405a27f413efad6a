/*
 * Runs access requests and the feed post on the platform's account store and social request. Each
 * one's completion lands on another thread and leaves its answer in a shared holder, which the
 * calling thread waits on before acting. The access wait turns the main run loop, while the post
 * wait blocks on a semaphore. A post first refreshes the account through getAccountID, so that
 * alerts for a missing account come from there and alerts for a refused post come from post.
 */
#include "Services/FaceBook.h"

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Platform/services/social_request.h"
#include "Services/CustomAlertView.h"
#include "Services/JSONHelper.h"

using platform::LocalizedString;

namespace {

// The Facebook app id comes from the current settings, with one permission and the "only me"
// audience.
platform::AccountAccessOptions AccessOptions(const char* permission) {
  return platform::AccountAccessOptions{
      platform::Settings::current()->get(platform::setting::kFacebookAppId),
      {permission},
      platform::kFacebookAudienceOnlyMe};
}

// Turns the run loop in 0.125-second steps until `done` (set by a completion on another thread).
void WaitTurning(const std::atomic<bool>& done) {
  auto& loop = platform::RunLoop::main();
  while (!done.load() && !loop.stopped()) loop.runFor(0.125);
}

void Alert(const std::string& title, const std::string& message) {
  std::make_shared<CustomAlertView>()->okOnly(title, message);
}

// What an access request's completion leaves for the main thread.
struct AccessAnswer {
  // Set only after the other fields are written and the mutex is released, so a reader that sees
  // true finds a complete answer.
  std::atomic<bool> done{false};
  std::mutex mutex;
  bool granted = false;
  std::shared_ptr<platform::Account> first;
  std::optional<std::string> error;
};

// What the feed post's completion leaves for the main thread.
struct PostAnswer {
  // Signalled once by the completion; the waiting thread then reads the other fields.
  platform::Semaphore finished;
  std::optional<platform::Bytes> data;
  int status = 0;
  std::optional<std::string> error;
};

// The Graph API's own text for a refused call: "error"."message" of the reply.
std::optional<std::string> GraphErrorMessage(const std::optional<platform::Bytes>& data) {
  if (!data) return std::nullopt;
  auto reply = json_helper::Parse(data->data(), data->size());
  if (!reply) return std::nullopt;
  const nlohmann::json* error = json_helper::Member(*reply, "error");
  return error ? json_helper::Text(*error, "message") : std::nullopt;
}

}  // namespace

FaceBook::FaceBook()
    : accountStore(std::make_shared<platform::AccountStore>()),
      accountType(
          accountStore->accountTypeWithAccountTypeIdentifier(platform::kAccountTypeFacebook)) {}

void FaceBook::instanceDidLoad() {
  // Held by a shared_ptr so that a completion arriving after the wait gave up, when the loop
  // stopped, still writes into live memory.
  auto done = std::make_shared<std::atomic<bool>>(false);
  accountStore->requestAccessToAccountsWithType(
      accountType, AccessOptions("email"),
      [done](bool, const std::optional<platform::Error>&) { done->store(true); });
  WaitTurning(*done);
}

void FaceBook::getAccountID() {
  if (!platform::SocialServiceIsAvailable(platform::SocialService::Facebook)) {
    Alert(LocalizedString("ACCOUNT NOT FOUND"), LocalizedString("Go to Settings > Facebook"));
    return;
  }
  auto answer = std::make_shared<AccessAnswer>();
  // Copies captured by the completion, which reads the store's accounts on its own thread without
  // touching this object.
  auto store = accountStore;
  auto type = accountType;
  accountStore->requestAccessToAccountsWithType(
      accountType, AccessOptions("publish_actions"),
      [answer, store, type](bool granted, const std::optional<platform::Error>& error) {
        {
          std::lock_guard<std::mutex> lock(answer->mutex);
          answer->granted = granted;
          if (granted) {
            auto accounts = store->accountsWithAccountType(type);
            if (!accounts.empty()) answer->first = accounts.front();
          } else if (error) {
            answer->error = error->localizedDescription;
          }
        }
        answer->done.store(true);
      });
  WaitTurning(answer->done);

  // Locked because a stopped loop can end the wait before the completion has written.
  std::lock_guard<std::mutex> lock(answer->mutex);
  // An account is replaced only when one was found; otherwise the one from an earlier call stays.
  if (answer->first) {
    account = answer->first;
    accountID = account->identifier();
  }
  // An id kept from an earlier call also counts as success, and no alert is shown.
  if (accountID) return;
  // Granted but with no account on the device; refused with a platform error shows that error's
  // text; refused without one asks for permission.
  if (answer->granted) {
    Alert(LocalizedString("ACCOUNT NOT FOUND"), LocalizedString("Go to Settings > Facebook"));
  } else if (answer->error) {
    Alert(LocalizedString("ACCOUNT NOT FOUND"), *answer->error);
  } else {
    Alert(LocalizedString("NO PERMISSIONS"),
          platform::LocalizedFormat("Go to Settings > Facebook > %@", "TAVRI"));
  }
}

bool FaceBook::post(const std::string& message, const std::string& linkURL) {
  // Any "account not found" or permission alert comes from getAccountID, and post adds none of its
  // own then.
  getAccountID();
  if (!accountID || !account) return false;

  auto uid = account->valueForKeyPath("properties.uid");
  if (!uid || uid->empty()) {
    Alert(LocalizedString("FaceBookError"), LocalizedString("FaceBookNoUserID"));
    return false;
  }
  const nlohmann::json parameters = {
      {"message", message}, {"link", linkURL}, {"privacy", {{"value", "EVERYONE"}}}};
  // The uid is percent-encoded so that it stays one path segment, giving "/<uid>/feed".
  auto request = platform::SocialRequest::requestForServiceType(
      platform::SocialService::Facebook, platform::SocialRequestMethod::POST,
      platform::SocialServiceURL(
          platform::SocialService::Facebook,
          std::string("/").append(platform::URL::percentEncode(*uid)).append("/feed")),
      parameters);
  request->setAccount(account);

  auto answer = std::make_shared<PostAnswer>();
  request->performRequestWithHandler([answer](const std::optional<platform::Bytes>& data,
                                              int status,
                                              const std::optional<platform::Error>& error) {
    answer->data = data;
    answer->status = status;
    if (error) answer->error = error->localizedDescription;
    answer->finished.signal();
  });
  answer->finished.wait();  // the answer never needs the main loop

  // A transport error comes first. Otherwise a status outside 200 to 299 uses the Graph message:
  // status 400 with {"error":{"message":"X"}} gives "X", and status 500 with no readable body
  // gives "CODE=500".
  std::optional<std::string> failure = answer->error;
  if (!failure && (answer->status < 200 || answer->status > 299))
    failure = GraphErrorMessage(answer->data).value_or(platform::Fmt("CODE=%d", answer->status));
  if (failure) {
    Alert(LocalizedString("FaceBookError"), *failure);
    return false;
  }
  return true;
}
