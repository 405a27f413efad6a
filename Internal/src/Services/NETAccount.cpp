/*
 * Builds the account requests as JSON bodies and sends them through NETBase's signed asynchronous
 * connection; the outcome reaches the delegate as donePost or failedPost. createAccount and
 * postAccount share ProfileBody's fields; createAccount adds the id and a fresh password and keeps
 * that password on the object, so the AccountResult made from the finished reply carries it.
 * restorePassword is static and blocks the caller on SendSync instead of using the delegate.
 */
#include "Services/NETAccount.h"

#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/uuid.h"
#include "Services/JSONHelper.h"
#include "Services/SignatureRequest.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

using nlohmann::json;

namespace {

// Absent optional text becomes "", so every text field of the body is a string.
std::string OrEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

json ProfileBody(const std::optional<std::string>& name, const std::optional<std::string>& profile,
                 const std::optional<std::string>& area, const std::optional<std::string>& image,
                 const std::optional<std::string>& thumb, std::int32_t category) {
  json body = json::object();
  body["name"] = OrEmpty(name);
  body["tag"] = UserData::getCategories(category);
  body["description"] = OrEmpty(profile);
  body["favorites_area"] = OrEmpty(area);
  body["image"] = OrEmpty(image);
  body["thumb"] = OrEmpty(thumb);
  return body;
}

}  // namespace

void NETAccount::createAccount(const std::optional<std::string>& name,
                               const std::optional<std::string>& profile,
                               const std::optional<std::string>& area,
                               const std::optional<std::string>& userID,
                               const std::optional<std::string>& image,
                               const std::optional<std::string>& thumb, std::int32_t category) {
  this->name = name;
  this->profile = OrEmpty(profile);
  this->area = OrEmpty(area);
  this->category = category;
  // The account id is the own record's; the caller passes the same value.
  std::optional<std::string> own = UserDataManager::Instance()->getUserID();
  // An empty own id is treated like a missing one and replaced by a new UUID.
  id = (own && !own->empty()) ? *own : platform::NewUUIDString();
  // The password is an HMAC string of a fresh UUID, so each creation sends a new one; it stays in
  // this->password for the reply's result.
  password = SignatureRequest::makeHMACStringNoURL(platform::NewUUIDString());

  json body = ProfileBody(name, profile, area, image, thumb, category);
  body["id"] = *id;
  body["password"] = *password;
  send(Path("users"), body);
}

void NETAccount::postAccount(const std::optional<std::string>& name,
                             const std::optional<std::string>& profile,
                             const std::optional<std::string>& area,
                             const std::optional<std::string>& userID,
                             const std::optional<std::string>& image,
                             const std::optional<std::string>& thumb, std::int32_t category) {
  this->name = OrEmpty(name);
  this->profile = OrEmpty(profile);
  this->area = OrEmpty(area);
  this->category = category;
  json body = ProfileBody(name, profile, area, image, thumb, category);
  // RedactedText masks any "password" or "session_token" keys before the body is logged.
  platform::Log(platform::Fmt("POSTED =%@", RedactedText(body)));
  // An absent userID gives Path("users", "") = "/users/.json", which startConnection refuses, so
  // failedPost comes before this call returns.
  send(Path("users", OrEmpty(userID)), body);
}

void NETAccount::send(const std::string& path, const nlohmann::json& body) {
  // startConnection returns false for a path with an empty id or when no connection starts; the
  // delegate then hears failedPost synchronously.
  if (!startConnection(MakeRequest("POST", path, std::nullopt, &body))) {
    if (delegate) delegate->failedPost();
  }
}

void NETAccount::connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {
  platform::Log(platform::Fmt("received%@", RedactedText(data)));
  // ParseReply can give null for a body that is not JSON; payload is then null and the result is
  // made from a null json value.
  auto reply = ParseReply(data);
  const json* payload = reply ? json_helper::Member(*reply, "data") : nullptr;
  auto result = AccountResult::makeAccountResult(payload ? *payload : json());
  // Set whether or not the reply succeeded; after postAccount it is absent unless createAccount
  // ran earlier on this same object.
  result->password = password;
  // A local copy keeps the delegate alive through the call even if the callback clears
  // this->delegate.
  auto target = delegate;
  if (!target) return;
  // Success needs both a parsed reply and an envelope saying success.
  if (reply && IsSuccess(*reply)) {
    target->donePost(result);
  } else {
    target->failedPost();
  }
}

void NETAccount::didFailWithError(const platform::Error& error) {
  // The frame has already cancelled and shown the error alert; this only tells the delegate.
  if (delegate) delegate->failedPost();
}

bool NETAccount::restorePassword(const std::string& password, const std::string& userID) {
  json body = json::object();
  body["password"] = password;
  // Blocks the calling thread; false covers no reply, a reply that does not parse and a reply not
  // saying success.
  return SendSync(MakeRequest("POST", Path("users", userID), std::nullopt, &body)).success();
}
