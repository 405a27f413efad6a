/*
 * Logs the stored user in with their id and password, either asynchronously through the delegate
 * or synchronously for an AccountResult. MakeLoginRequest builds the request both paths send.
 * connection_didReceiveResponse records whether a 401 was a genuine refusal, and
 * connectionDidFinishLoading uses that flag to choose between doneLogin, refusedLogin and
 * failedLogin.
 */
#include "Services/NETLogin.h"

#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

using nlohmann::json;

namespace {

// An absent id or password is sent as JSON null rather than left out.
json TextOrNull(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

}  // namespace

SignatureRequest NETLogin::MakeLoginRequest() {
  auto manager = UserDataManager::Instance();
  json body = json::object();
  body["id"] = TextOrNull(manager->getUserID());
  body["password"] = TextOrNull(manager->mineData()->password);
  return MakeRequest("POST", Path("users/login"), std::nullopt, &body);
}

void NETLogin::doLogin() {
  if (!startConnection(MakeLoginRequest())) {
    if (delegate) delegate->failedLogin();
  }
}

void NETLogin::connection_didReceiveResponse(const std::shared_ptr<platform::URLConnection>& conn,
                                             const platform::URLResponse& response) {
  // A clock far from the service's makes every signature stale: the id and password were not
  // looked at, and the person is told of the clock instead.
  refused_ = response.statusCode == 401 && !ClockDiffers(response);
  // A genuine refusal skips the frame's handler, so no login prompt or status alert appears; only
  // the buffer and response are reset as the frame would.
  if (!refused_) {
    NETBase::connection_didReceiveResponse(conn, response);
    return;
  }
  data.clear();
  httpResponse = response;
}

void NETLogin::connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {
  auto reply = ParseReply(data);
  auto target = delegate;
  if (!target) return;
  if (reply && IsSuccess(*reply)) {
    const json* payload = json_helper::Member(*reply, "data");
    target->doneLogin(AccountResult::makeAccountResult(payload ? *payload : json()));
  } else if (refused_) {
    target->refusedLogin();
  } else {
    target->failedLogin();
  }
}

void NETLogin::didFailWithError(const platform::Error& error) {
  if (delegate) delegate->failedLogin();
}

std::shared_ptr<AccountResult> NETLogin::doLoginSync() {
  SyncReply reply = SendSync(MakeLoginRequest());
  // SendSync has already alerted on a transport failure.
  if (reply.error) return nullptr;
  // Any other reply without success, such as a wrong password, shows "LoginCanceled".
  if (!reply.success()) {
    ShowAlert("Error", Localized("LoginCanceled"));
    return nullptr;
  }
  const json* payload = json_helper::Member(*reply.body, "data");
  return AccountResult::makeAccountResult(payload ? *payload : json());
}
