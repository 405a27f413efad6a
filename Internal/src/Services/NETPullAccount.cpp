/*
 * Regains an account after an SNS login by waiting on the main run loop while
 * UserDataManager::doRefresh runs. In its completion, Recover logs in with the backend user's
 * object id, sets a fresh password and reads the own profile again. The own record is snapshotted
 * before the login, so that a failed password change can put back the id, password, token, login
 * time and SNS type. The Wait object is shared with the completion, so it stays valid even if the
 * completion runs after the loop has stopped waiting.
 */
#include "Services/NETPullAccount.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "Platform/base/run_loop.h"
#include "Platform/base/uuid.h"
#include "Platform/services/mobile_backend.h"
#include "Services/ActivityManager.h"
#include "Services/JSONHelper.h"
#include "Services/NETAccount.h"
#include "Services/NETUserGet.h"
#include "Services/SignatureRequest.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

using nlohmann::json;

namespace {

constexpr double kWaitStep = 0.25;

struct Wait {
  bool done = false;
  bool success = false;
};

// What the recovery changes in the own record, to put back when it cannot finish.
struct Snapshot {
  std::optional<std::string> userId;
  std::optional<std::string> password;
  std::optional<std::string> sessionToken;
  std::optional<double> latestLogin;
  std::int32_t loginSNS = 0;

  static Snapshot Take(const MineUserData& mine) {
    return {mine.userData->user_id, mine.password, mine.sessionToken, mine.latestLogin,
            mine.loginSNS};
  }
  void restoreInto(MineUserData& mine) const {
    mine.userData->user_id = userId;
    mine.password = password;
    mine.sessionToken = sessionToken;
    mine.latestLogin = latestLogin;
    mine.loginSNS = loginSNS;
  }
};

// The exchange after a successful SNS login. True when the account was regained.
bool Recover(const Snapshot& before) {
  // A random UUID passed through the HMAC helper, so the new password is not the bare UUID.
  const std::string newPassword = SignatureRequest::makeHMACStringNoURL(platform::NewUUIDString());

  auto backendUser = platform::MobileBackend::Instance()->currentUser();
  std::shared_ptr<json> reply;
  if (backendUser && !backendUser->objectId().empty()) {
    json body = json::object();
    body["object_id"] = backendUser->objectId();
    NETBase::SyncReply sent = NETBase::SendSync(
        NETBase::MakeRequest("POST", NETBase::Path("users/login"), std::nullopt, &body));
    if (sent.error) {
      NETBase::ShowAlert("Error", NETBase::Localized("RegisterFailedMessage"));
      return false;
    }
    if (sent.success()) reply = sent.body;
  }
  // Without a backend object id, or when the reply does not say success, no reply is kept and the
  // user is told that no account is registered.
  if (!reply) {
    NETBase::ShowAlert("Error", NETBase::Localized("RegisterFailedMessageNotRegisted"));
    return false;
  }

  auto manager = UserDataManager::Instance();
  const json* payload = json_helper::Member(*reply, "data");
  auto result = AccountResult::makeAccountResult(payload ? *payload : json());
  // The first refresh stores the regained id and token so that getUserID reads the new account;
  // the second, after the password is set, stores the password as well.
  manager->refreshSessionToken(*result);

  const std::string accountId = manager->getUserID().value_or("");
  if (!NETAccount::restorePassword(newPassword, accountId)) {
    // The regained id and token are useless with the password of the earlier account.
    before.restoreInto(*manager->mineData());
    manager->saveMineData();
    return false;
  }
  result->password = newPassword;
  manager->refreshSessionToken(*result);
  // The activities stored so far were another account's.
  if (accountId != before.userId.value_or("")) ActivityManager::Instance()->removeAll();

  auto user = NETUserGet::getUserSync(accountId);
  if (!user) return false;
  manager->doneGetUser(user);
  return true;
}

}  // namespace

// 1 and 2 are the SNS types handed on to doRefresh.
bool NETPullAccount::pullAccountFromTwitter() { return pullAccountFromMBAAS(1); }

bool NETPullAccount::pullAccountFromFaceBook() { return pullAccountFromMBAAS(2); }

bool NETPullAccount::pullAccountFromMBAAS(int snsType) {
  auto manager = UserDataManager::Instance();
  const Snapshot before = Snapshot::Take(*manager->mineData());
  auto wait = std::make_shared<Wait>();
  manager->doRefresh(snsType, [wait, before](bool loggedIn) {
    if (loggedIn) wait->success = Recover(before);
    wait->done = true;
  });
  auto& loop = platform::RunLoop::main();
  // Like the other modal waits, a stopped application loop ends the wait (as a failure).
  while (!wait->done && !loop.stopped()) loop.runFor(kWaitStep);
  return wait->success;
}
