/*
 * Posts tweets and direct messages and fetches the friends list through the platform's social
 * requests, waiting on the main thread for each answer. requestAccess asks the account store for
 * access and turns the main loop until its callback has run. getAccountID then keeps the first
 * account's identifier and user id for the requests that follow. Each completion fills a shared
 * Reply and signals it. Failures become an alert, and bodies are parsed with the JSON helper.
 */
#include "Services/TwitterAPI.h"

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/services/social_request.h"
#include "Services/CustomAlertView.h"
#include "Services/JSONHelper.h"

using platform::Fmt;
using platform::LocalizedString;
using platform::SocialRequest;
using platform::SocialRequestMethod;
using platform::SocialService;

namespace {

// The limit is in UTF-16 units, counted before the tag is appended; longer text is cut to it and
// gets "...".
constexpr std::size_t kTweetUnits = 100;

// Turns the main loop in 0.125 s steps until `done`; false when the application ends first (the
// answer is then left to come by itself, unread).
bool WaitTurning(const std::atomic<bool>& done) {
  // The main loop is run from here, so main-thread work and drawing go on while the caller waits.
  auto& loop = platform::RunLoop::main();
  while (!done.load() && !loop.stopped()) loop.runFor(0.125);
  return done.load();
}

void Alert(const std::string& title, const std::string& message) {
  std::make_shared<CustomAlertView>()->okOnly(title, message);
}

// Walks a UTF-8 text by code point: the byte length of the sequence at `i` and its UTF-16 units
// (a byte that starts no valid sequence counts as one unit).
std::pair<std::size_t, std::size_t> Step(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4. A
  // stray continuation byte or 0xF8 and above counts as one byte.
  std::size_t len = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 1;
  // A sequence cut off by the end of the text, or with a bad continuation byte, counts as one byte
  // and one unit, so the walk moves one byte on.
  if (i + len > s.size()) return {1, 1};
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
  // Four-byte sequences are code points above U+FFFF, which take a surrogate pair in UTF-16: 4
  // bytes, 2 units.
  return {len, len == 4 ? 2 : 1};
}

std::size_t Utf16Length(const std::string& s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto [bytes, n] = Step(s, i);
    units += n;
    i += bytes;
  }
  return units;
}

// The first `maxUnits` UTF-16 units, never half of a surrogate pair.
std::string Utf16Prefix(const std::string& s, std::size_t maxUnits) {
  std::size_t units = 0, i = 0;
  while (i < s.size()) {
    auto [bytes, n] = Step(s, i);
    // Stops before a code point that would pass the limit. E.g. with maxUnits 100 and 99 units
    // taken, a 4-byte character (2 units) is left out, giving 99.
    if (units + n > maxUnits) break;
    units += n;
    i += bytes;
  }
  return s.substr(0, i);
}

// What a request's completion leaves for the main thread.
struct Reply {
  std::atomic<bool> done{false};
  platform::Semaphore finished;
  std::optional<platform::Bytes> data;
  int status = 0;
  std::optional<std::string> error;

  SocialRequest::Handler handler(std::shared_ptr<Reply> self) {
    // The lambda holds its own shared_ptr, so the Reply outlives a caller that stopped waiting.
    return [self](const std::optional<platform::Bytes>& data, int status,
                  const std::optional<platform::Error>& error) {
      self->data = data;
      self->status = status;
      // Only the error's description is kept; a reply may carry data and an error at once.
      if (error) self->error = error->localizedDescription;
      self->done.store(true);
      // `done` serves WaitTurning and the semaphore serves SendBlocking, so both are set.
      self->finished.signal();
    };
  }
  std::optional<nlohmann::json> json() const {
    return data ? json_helper::Parse(data->data(), data->size()) : std::nullopt;
  }
};

// Sends the request and blocks the caller until its answer, as a main thread waiting on the
// answer's semaphore: the interface takes no input meanwhile, but the window is still drawn and
// can be closed. Null when the application ends first; the request then finishes by itself.
std::shared_ptr<Reply> SendBlocking(const std::shared_ptr<SocialRequest>& request) {
  auto reply = std::make_shared<Reply>();
  // A false from the platform wait means the application ends first; the block keeps the request
  // and reply alive.
  if (!platform::WaitTurningMainLoopUnlessEnding([request, reply] {
        request->performRequestWithHandler(reply->handler(reply));
        reply->finished.wait();
      }))
    return nullptr;
  return reply;
}

// A tweet id exactly as given: an integer's decimal text or the text itself.
std::optional<std::string> ExactId(const nlohmann::json& reply) {
  const nlohmann::json* id = json_helper::Member(reply, "id");
  // An integer id keeps every digit in its decimal text; any other kind of id, or none, falls back
  // to "id_str".
  if (id && (id->is_number_integer() || id->is_string())) return json_helper::Text(*id);
  return json_helper::Text(reply, "id_str");
}

// "message" of the first entry of "errors".
std::optional<std::string> FirstErrorMessage(const std::optional<nlohmann::json>& reply) {
  if (!reply) return std::nullopt;
  const nlohmann::json* errors = json_helper::Member(*reply, "errors");
  // A missing, non-array or empty "errors" gives no message.
  if (!errors || !errors->is_array() || errors->empty()) return std::nullopt;
  return json_helper::Text((*errors)[0], "message");
}

}  // namespace

// accountType is read from accountStore inside the initializer list, so accountStore has to be
// declared, and thus initialized, first.
TwitterAPI::TwitterAPI()
    : accountStore(std::make_shared<platform::AccountStore>()),
      accountType(
          accountStore->accountTypeWithAccountTypeIdentifier(platform::kAccountTypeTwitter)) {}

// granted true means access was given but no account exists; false means access was refused.
void TwitterAPI::alertNoAccount(bool granted) {
  if (granted) {
    Alert(LocalizedString("ACCOUNT NOT FOUND"),
          LocalizedString("Go to Settings > Twitter > Add Account"));
  } else {
    Alert(LocalizedString("NO PERMISSIONS"),
          platform::LocalizedFormat("Go to Settings > Twitter > %@", "TAVRI"));
  }
}

std::optional<TwitterAPI::Access> TwitterAPI::requestAccess() {
  // nullopt stands for no answer, whether the service is missing (alerted here) or the application
  // ends first (no alert).
  if (!platform::SocialServiceIsAvailable(SocialService::Twitter)) {
    Alert(LocalizedString("ACCOUNT NOT FOUND"),
          LocalizedString("Go to Settings > Twitter > Add Account"));
    return std::nullopt;
  }
  // Shared with the callback, so the answer outlives this frame if the wait stops first; the mutex
  // guards it against the callback, which may run on another thread.
  struct Answer {
    std::atomic<bool> done{false};
    std::mutex mutex;
    Access access;
  };
  auto answer = std::make_shared<Answer>();
  // Copies of the shared pointers, so the callback does not capture `this`.
  auto store = accountStore;
  auto type = accountType;
  accountStore->requestAccessToAccountsWithType(
      accountType, std::nullopt,
      [answer, store, type](bool granted, const std::optional<platform::Error>&) {
        {
          std::lock_guard<std::mutex> lock(answer->mutex);
          answer->access.granted = granted;
          // Accounts are read only when access is granted; a refusal leaves the list empty.
          if (granted) answer->access.accounts = store->accountsWithAccountType(type);
        }
        // Set after the lock is released, so a waiter that sees `done` finds the access complete.
        answer->done.store(true);
      });
  if (!WaitTurning(answer->done)) return std::nullopt;
  std::lock_guard<std::mutex> lock(answer->mutex);
  return answer->access;
}

std::vector<std::shared_ptr<platform::Account>> TwitterAPI::getTwitterAccounts() {
  auto access = requestAccess();
  if (!access) return {};
  // An empty list raises an alert, whose message depends on whether access was granted.
  if (access->accounts.empty()) alertNoAccount(access->granted);
  return access->accounts;
}

void TwitterAPI::setMainAccount(const std::shared_ptr<platform::Account>& account) {
  if (!account) return;
  accountID = account->identifier();
  userID = account->valueForKeyPath("properties.user_id");
  platform::Log(Fmt("TWID=%@", accountID));
}

void TwitterAPI::getAccountID() {
  auto access = requestAccess();
  if (!access) return;
  // Takes the first of several accounts; with none, an accountID set earlier stays.
  if (access->granted && !access->accounts.empty()) setMainAccount(access->accounts.front());
  // Alerts only when no account has ever been set.
  if (!accountID) alertNoAccount(access->granted);
}

std::optional<std::string> TwitterAPI::tweet(const std::string& text, double latitude,
                                             double longitude) {
  std::string status = text;
  // E.g. 150 ASCII characters become their first 100 plus "...", and then the tag.
  if (Utf16Length(text) > kTweetUnits) status = Utf16Prefix(text, kTweetUnits) + "...";
  status += " #TAVRI";
  return requestTweetSync(status, latitude, static_cast<float>(longitude));
}

std::optional<std::string> TwitterAPI::requestTweetSync(const std::string& text, double latitude,
                                                        float longitude) {
  // Without a stored accountID the request goes out with a null account; no lookup is made here.
  auto account = accountID ? accountStore->accountWithIdentifier(*accountID) : nullptr;
  auto request = SocialRequest::requestForServiceType(
      SocialService::Twitter, SocialRequestMethod::POST,
      platform::SocialServiceURL(SocialService::Twitter, "/1.1/statuses/update.json"),
      {{"status", text}, {"lat", latitude}, {"long", static_cast<double>(longitude)}});
  request->setAccount(account);
  auto reply = std::make_shared<Reply>();
  // Unlike SendBlocking, this waits through WaitTurning, so the interface keeps taking input
  // meanwhile.
  request->performRequestWithHandler(reply->handler(reply));
  // The application ending first gives nullopt with no alert.
  if (!WaitTurning(reply->done)) return std::nullopt;

  std::optional<std::string> tweetId;
  std::optional<std::string> failure = reply->error;
  // Without data, only a transport error is shown, if there is one.
  if (reply->data) {
    auto body = reply->json();
    if (reply->status == 200) {
      // On a 200 the tweet id comes from the body; a body with no usable id gives nullopt and no
      // alert, unless a transport error came with it.
      if (body) tweetId = ExactId(*body);
    } else if (auto message = FirstErrorMessage(body)) {
      failure = message;
    } else if (!failure) {
      failure = Fmt("CODE=%d", reply->status);
    }
  }
  if (failure) Alert(LocalizedString("TweetError"), *failure);
  return tweetId;
}

bool TwitterAPI::sentDirectMessage(const std::shared_ptr<TwitterUserData>& user,
                                   const std::string& message) {
  getAccountID();
  if (!accountID) return false;  // the missing account has been told already
  auto account = accountStore->accountWithIdentifier(*accountID);
  // A null user sends an empty screen_name.
  auto request = SocialRequest::requestForServiceType(
      SocialService::Twitter, SocialRequestMethod::POST,
      platform::SocialServiceURL(SocialService::Twitter, "/1.1/direct_messages/new.json"),
      {{"screen_name", user ? user->screen_name : std::string()}, {"text", message}});
  request->setAccount(account);
  auto reply = SendBlocking(request);
  if (!reply) return false;  // the application is ending

  std::optional<std::string> failure = reply->error;
  // Success needs status 200 and no error; the body is not read.
  if (!failure && reply->status != 200) failure = Fmt("CODE=%d", reply->status);
  if (failure) Alert(LocalizedString("TweetError"), *failure);
  return !failure;
}

std::vector<std::shared_ptr<TwitterUserData>> TwitterAPI::getFriends() {
  getAccountID();
  // Without a usable account the user has been told once; a request would only fail again.
  if (!accountID) return {};
  auto store = std::make_shared<platform::AccountStore>();
  auto account = accountID ? store->accountWithIdentifier(*accountID) : nullptr;
  // A missing userID sends user_id as JSON null.
  nlohmann::json parameters = {{"user_id", userID ? nlohmann::json(*userID) : nlohmann::json()},
                               {"skip_status", "true"},
                               {"include_user_entities", "false"},
                               {"count", 200}};
  auto request = SocialRequest::requestForServiceType(
      SocialService::Twitter, SocialRequestMethod::GET,
      platform::SocialServiceURL(SocialService::Twitter, "/1.1/friends/list.json"), parameters);
  request->setAccount(account);
  auto reply = SendBlocking(request);
  if (!reply) return {};  // the application is ending

  std::vector<std::shared_ptr<TwitterUserData>> friends;
  std::optional<std::string> failure = reply->error;
  // Entries that are not objects are skipped; a missing or non-array "users" gives an empty list
  // with no alert.
  if (reply->data && reply->status == 200) {
    if (auto body = reply->json()) {
      const nlohmann::json* users = json_helper::Member(*body, "users");
      if (users && users->is_array())
        for (const auto& user : *users)
          if (user.is_object()) friends.push_back(TwitterUserData::initWithRestAPI(user));
    }
  } else if (!failure) {
    // The transport error wins when present; otherwise the body's first error message, else
    // CODE=<status>. Without data, json() is nullopt and the code is shown.
    failure = FirstErrorMessage(reply->json()).value_or(Fmt("CODE=%d", reply->status));
  }
  if (failure) Alert(LocalizedString("TweetError"), *failure);
  return friends;
}
