/*
 * Links the own account to a Twitter or Facebook login. registerWith starts the chosen SNS login
 * through UserDataManager and turns the main run loop in one-second steps until its completion has
 * run. After a successful login the completion runs registerMBAASSync, which stores the account
 * password on the backend user and posts the backend object id to the service. The done alert is
 * shown only when both the login and the registration succeed.
 */
#include "Services/NETRegister.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "Platform/base/format.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/services/mobile_backend.h"
#include "Services/UserDataManager.h"

using nlohmann::json;

namespace {

constexpr int kTwitter = 1;
constexpr int kFacebook = 2;
constexpr double kWaitStep = 1.0;

struct Wait {
  bool done = false;
  bool success = false;
};

}  // namespace

bool NETRegister::registerTwitter() { return registerWith(kTwitter, "Twitter"); }

bool NETRegister::registerFacebook() { return registerWith(kFacebook, "FaceBook"); }

bool NETRegister::registerWith(int snsType, const std::string& name) {
  auto wait = std::make_shared<Wait>();
  auto completion = [wait, name](bool loggedIn) {
    if (loggedIn && registerMBAASSync()) {
      showDoneAlertView(name);
      wait->success = true;
    }
    wait->done = true;
  };
  auto manager = UserDataManager::Instance();
  // Any type other than 1 goes to the Facebook login.
  if (snsType == kTwitter) {
    manager->onTwitterLogin(completion);
  } else {
    manager->onFBLogin(completion);
  }
  auto& loop = platform::RunLoop::main();
  // Like the other modal waits, a stopped application loop ends the wait (as a failure).
  while (!wait->done && !loop.stopped()) loop.runFor(kWaitStep);
  return wait->success;
}

bool NETRegister::registerMBAASSync() {
  auto user = platform::MobileBackend::Instance()->currentUser();
  if (!user || user->objectId().empty()) return false;
  auto manager = UserDataManager::Instance();
  user->setObject("regist_code", manager->mineData()->password.value_or(""));
  if (user->save()) return false;

  const std::string userId = manager->getUserID().value_or("");
  json body = json::object();
  body["id"] = userId;
  body["object_id"] = user->objectId();
  SyncReply reply = SendSync(MakeRequest("POST", Path("users", userId), std::nullopt, &body));
  if (reply.error) return false;
  if (reply.success()) return true;
  // A 412 status picks the "RegisterAlready" text; any other reply that does not say success picks
  // the general failure text.
  ShowAlert(Localized("RegisterFailed"),
            Localized(reply.statusCode() == 412 ? "RegisterAlready" : "RegisterFailedMessage"));
  return false;
}

void NETRegister::showDoneAlertView(const std::string& name) {
  // The name fills both places in the format.
  ShowAlert(Localized("RegisterDone"),
            platform::LocalizedFormat("RegisterDoneMessage", name, name));
}
