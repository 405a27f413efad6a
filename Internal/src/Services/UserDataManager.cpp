/*
 * Keeps the own-user record for the process. The constructor reads it from "Info.dat", falls back
 * to archives in user defaults, or creates a fresh record with a random id, and then saves it
 * once. Each setter changes mineData_ and calls saveMineData, which writes the whole record
 * atomically. SNS logins run through the mobile backend; their answers are posted to the main loop
 * and ended by loginFinished. A static initializer gives the request-signing layer a source that
 * reads the current id and session token from this singleton each time it signs.
 */
#include "Services/UserDataManager.h"

#include <mutex>
#include <vector>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/base/uuid.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/services/mobile_backend.h"
#include "Services/ActivityManager.h"
#include "Services/AnalyticsWrapper.h"
#include "Services/CustomAlertView.h"
#include "Services/SessionCredentials.h"

namespace {

// Reads a keyed archive of the own-user record; nullptr (with the reason) when it is not one.
// `problems` gets what could not be read inside a record that was read.
std::shared_ptr<MineUserData> Unarchive(const platform::Bytes& data, std::string* why,
                                        std::vector<std::string>* problems = nullptr) {
  // The record's classes are registered before reading, since objects of unregistered classes
  // cannot be rebuilt.
  MineUserData::registerForArchiving();
  auto result = platform::UnarchiveRootObject(data);
  auto record = std::dynamic_pointer_cast<MineUserData>(result.object);
  // An archive that reads but whose root is another class is refused too; `why` then gets the
  // fixed text when the library gave no error.
  if (!result.ok() || !record) {
    *why = result.error.empty() ? "the root object is not an own-user record" : result.error;
    return nullptr;
  }
  if (problems) *problems = std::move(result.problems);
  return record;
}

// Signed requests carry the record's account id and session token as they are at signing time.
const bool kCredentialsSource = [] {
  // The source reads the singleton at each signing, so a token renewed by a later login is used by
  // the next request without registering again.
  SessionCredentials::setSource([] {
    auto manager = UserDataManager::Instance();
    return SessionCredentials{manager->getUserID(), manager->mineData()->sessionToken};
  });
  return true;
}();

}  // namespace

std::string UserDataManager::infoFilePath() {
  return platform::Paths::current()->documentsFile("Info.dat");
}

// Saving right after loading writes a fresh record to disk at once and rewrites a file that was
// read in part or migrated from user defaults.
UserDataManager::UserDataManager() {
  load();
  saveMineData();
}

void UserDataManager::load() {
  const std::string path = infoFilePath();
  std::string why;
  if (platform::FileExists(path)) {
    // The record is small; a FIFO, a device or a huge file is never read.
    constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;
    if (auto bytes = platform::ReadFileBytes(path, &why, kMaxRecordBytes)) {
      std::vector<std::string> problems;
      mineData_ = Unarchive(*bytes, &why, &problems);
      if (mineData_ && !problems.empty()) {
        // Read in part (a value of another kind, a broken reference): the record goes on with
        // what was read, and the save below rewrites the file, so the file as it was is kept.
        std::string copyError;
        // The copy is made before the constructor's save overwrites the original bytes.
        auto copy = platform::CopyAside(path, *bytes, &copyError);
        platform::Log("Info.dat was read in part (" + problems.front() + "); the file as it was " +
                      "is kept as " + copy.value_or("(no copy: " + copyError + ")"));
      }
    }
    if (!mineData_) {
      // Never lose what the file holds: keep it aside for inspection and go on.
      auto aside = platform::RenameAside(path);
      platform::Log("Info.dat could not be read (" + why + "); kept as " +
                    aside.value_or("(rename failed)"));
    }
  }
  if (!mineData_) {
    auto defaults = platform::UserDefaults::standard();
    const std::string legacyKey =
        platform::Settings::current()->get(platform::setting::kLegacyUserDefaultsKey);
    // The legacy key from the settings is tried before "my_data", an empty key is skipped, and the
    // first archive that reads wins; each failure is logged and the next key tried.
    for (const std::string& key : {legacyKey, std::string("my_data")}) {
      if (key.empty()) continue;
      auto data = defaults->dataForKey(key);
      if (!data) continue;
      mineData_ = Unarchive(*data, &why);
      if (mineData_) break;
      platform::Log("The user-defaults record \"" + key + "\" could not be read (" + why + ")");
    }
  }
  if (!mineData_) {
    mineData_ = std::make_shared<MineUserData>();
    mineData_->latestLogin = 0.0;
    mineData_->isFirstLaunch = true;
    // A fresh record gets a random UUID as its id and latestLogin 0, and has no session token, so
    // checkNeedRefresh answers true.
    mineData_->userData->user_id = platform::NewUUIDString();
    return;
  }
  // A record without an id is reported to analytics but kept as it is.
  if (!mineData_->userData->user_id) {
    AnalyticsWrapper::sendEventWithCategory("Error", "UserData", "Lost user data");
  }
}

bool UserDataManager::saveMineData() {
  auto paths = platform::Paths::current();
  std::string error;
  // A failure to prepare the documents location skips the write and is reported like a failed
  // write.
  bool ok = paths->prepare(&error);
  if (ok) {
    const platform::Bytes bytes = platform::ArchiveRootObject(mineData_);
    // The atomic write leaves the previous Info.dat whole when writing fails; mode 0600 gives
    // owner-only access.
    ok = platform::WriteFileAtomically(infoFilePath(), bytes, 0600, &error);
  }
  if (!ok) {
    platform::Log("Info.dat was not written: " + error);
    // Each failed save shows the alert; the record in memory is unchanged, so a later save can
    // still write it.
    std::make_shared<CustomAlertView>()->okOnly("Error", platform::LocalizedString("CantSaveFile"));
  }
  return ok;
}

bool UserDataManager::isCreatedUser() const {
  const auto& u = mineData_->userData->user_id;
  // Needs id, password and session token all present and non-empty; hasSession below is the same
  // test without the password.
  return u && !u->empty() && mineData_->password && !mineData_->password->empty() &&
         mineData_->sessionToken && !mineData_->sessionToken->empty();
}

bool UserDataManager::hasSession() const {
  const auto& u = mineData_->userData->user_id;
  return u && !u->empty() && mineData_->sessionToken && !mineData_->sessionToken->empty();
}

bool UserDataManager::checkNeedRefresh() const {
  const auto& token = mineData_->sessionToken;
  const auto& user = mineData_->userData->user_id;
  if (!token || token->empty() || !user || user->empty()) return true;
  // With a token and an id, an absent latestLogin counts as 0, so a refresh is due; a login 13
  // hours ago gives more than 43200 seconds and also needs one, while one 11 hours ago does not.
  const double since = platform::Now() - mineData_->latestLogin.value_or(0.0);
  return since > kRefreshInterval;
}

std::optional<std::string> UserDataManager::getUserID() const {
  return mineData_->userData->user_id;
}

void UserDataManager::refreshSessionToken(const AccountResult& result) {
  mineData_->latestLogin = platform::Now();
  // The token is always replaced, even by an absent one; the id and password change only when the
  // reply gives non-empty values.
  mineData_->sessionToken = result.session_token;
  if (result.user_id && !result.user_id->empty()) mineData_->userData->user_id = result.user_id;
  if (result.password && !result.password->empty()) mineData_->password = result.password;
  saveMineData();
}

void UserDataManager::updateMyData(const std::optional<std::string>& name,
                                   const std::optional<std::string>& face,
                                   const std::optional<std::string>& thumb,
                                   const std::optional<std::string>& profile,
                                   const std::optional<std::string>& area,
                                   const AccountResult& result) {
  // Each profile field and both credentials are replaced as passed, so an absent value clears the
  // stored one.
  auto& u = *mineData_->userData;
  u.name = name;
  u.description = profile;
  u.image = face;
  u.thumb = thumb;
  u.favorites_area = area;
  mineData_->password = result.password;
  mineData_->sessionToken = result.session_token;
  mineData_->latestLogin = platform::Now();
  // An empty own id would lose the created account as surely as an absent one.
  if (!u.user_id || u.user_id->empty()) u.user_id = result.user_id;
  saveMineData();
}

void UserDataManager::updateMyData(const std::optional<std::string>& name,
                                   const std::optional<std::string>& face,
                                   const std::optional<std::string>& thumb,
                                   const std::optional<std::string>& profile) {
  // A profile edit leaves the area, the id and the credentials as they are.
  auto& u = *mineData_->userData;
  u.description = profile;
  u.name = name;
  u.image = face;
  u.thumb = thumb;
  saveMineData();
}

void UserDataManager::setLastNotify() { setLastNotify(platform::Now()); }

void UserDataManager::setLastNotify(double time) {
  mineData_->latestNotify = time;
  saveMineData();
}

void UserDataManager::setFirstLaunch(bool isFirst) {
  mineData_->isFirstLaunch = isFirst;
  saveMineData();
}

void UserDataManager::updateLoginData(const std::shared_ptr<platform::BackendUser>&, int sns_type) {
  // Only the SNS type changes, in memory; it reaches Info.dat with the next save.
  mineData_->loginSNS = sns_type;
}

void UserDataManager::updateLocalUserData(int sns_type) {
  updateLoginData(platform::MobileBackend::Instance()->currentUser(), sns_type);
}

// The current backend user gets read and write access for itself and, when the admin setting is
// non-empty, for that admin; without a current user only the SNS type is recorded.
void UserDataManager::setACL(int sns_type) {
  auto backend = platform::MobileBackend::Instance();
  if (auto user = backend->currentUser()) {
    platform::BackendACL acl;
    acl.setReadAccess(user->objectId(), true);
    acl.setWriteAccess(user->objectId(), true);
    const std::string admin = platform::Settings::current()->get(platform::setting::kAdminUserId);
    if (!admin.empty()) {
      acl.setReadAccess(admin, true);
      acl.setWriteAccess(admin, true);
    }
    user->setACL(acl);
    (void)user->save();  // the answer of this save is not used
  }
  updateLocalUserData(sns_type);
}

void UserDataManager::withdrawal() {
  mineData_->loginSNS = 0;
  // The token becomes an empty text; hasSession and isCreatedUser treat empty the same as absent.
  mineData_->sessionToken = std::string();
  mineData_->userData->user_id.reset();
  mineData_->password.reset();
  platform::MobileBackend::Instance()->logOut();
  saveMineData();
  ActivityManager::Instance()->removeAll();
}

// Clears what withdrawal clears except the SNS type, and keeps the backend login.
void UserDataManager::forgetRefusedAccount() {
  mineData_->sessionToken = std::string();
  mineData_->userData->user_id.reset();
  mineData_->password.reset();
  saveMineData();
  ActivityManager::Instance()->removeAll();
}

void UserDataManager::loginFinished(int sns_type,
                                    const std::shared_ptr<platform::BackendUser>& user,
                                    const std::optional<std::string>& errorText,
                                    const LoginHandler& handler) {
  if (user) {
    // A new backend user gets the access list, which also records the SNS type; a returning user
    // only has the type recorded. The handler hears true in both cases.
    if (user->isNew()) {
      setACL(sns_type);
    } else {
      if (sns_type == 1) platform::Log("Twitterでログイン成功!");
      updateLocalUserData(sns_type);
    }
    if (handler) handler(true);
    return;
  }
  // A failed login shows the backend's text, or an empty message when there was none.
  std::make_shared<CustomAlertView>()->okOnly(platform::LocalizedString("LoginError"),
                                              errorText.value_or(""));
  if (handler) handler(false);
}

namespace {
std::optional<std::string> DescribeBackendError(const std::optional<platform::BackendError>& e) {
  if (!e) return std::nullopt;
  // A plain description is used as is; a dictionary gives its "error" entry, and a dictionary
  // without one gives no text.
  if (auto text = std::get_if<std::string>(&e->localizedDescription)) return *text;
  const auto& dict = std::get<std::map<std::string, std::string>>(e->localizedDescription);
  auto it = dict.find("error");
  if (it != dict.end()) return it->second;
  return std::nullopt;
}
}  // namespace

void UserDataManager::onTwitterLogin(LoginHandler handler) {
  // The weak pointer keeps a pending login from holding the manager alive.
  std::weak_ptr<UserDataManager> weak = weak_from_this();
  platform::MobileBackend::Instance()->logInWithTwitter(
      [weak, handler](std::shared_ptr<platform::BackendUser> user,
                      std::optional<platform::BackendError> error) {
        // Alerts and record changes belong on the main loop, wherever the client answered.
        platform::PostMain([weak, handler, user, text = DescribeBackendError(error)] {
          // When the manager is gone by then, nothing runs, not even the handler.
          if (auto self = weak.lock()) self->loginFinished(1, user, text, handler);
        });
      });
}

void UserDataManager::onFBLogin(LoginHandler handler) {
  std::weak_ptr<UserDataManager> weak = weak_from_this();
  platform::MobileBackend::Instance()->logInWithFacebook(
      {"publish_actions", "publish_stream", "offline_access"},
      [weak, handler](std::shared_ptr<platform::BackendUser> user,
                      std::optional<platform::BackendError> error) {
        platform::PostMain([weak, handler, user, text = DescribeBackendError(error)] {
          if (auto self = weak.lock()) self->loginFinished(2, user, text, handler);
        });
      });
}

void UserDataManager::doRefresh(int sns_type, LoginHandler handler) {
  // 1 selects Twitter and 2 Facebook; any other type answers false at once when a handler is
  // given.
  if (sns_type == 1) {
    onTwitterLogin(std::move(handler));
  } else if (sns_type == 2) {
    onFBLogin(std::move(handler));
  } else if (handler) {
    handler(false);
  }
}

void UserDataManager::updateMyProfileAsync() {
  auto request = std::make_shared<NETUserGet>();
  // The outcome arrives in doneGetUser, failedGetUser or failedGetUserConnection; an absent id is
  // sent as an empty text.
  request->delegate = shared_from_this();
  request->getUser(getUserID().value_or(""));
}

void UserDataManager::doneGetUser(const std::shared_ptr<UserData>& user) {
  // A null user keeps the old profile, yet the record is still saved and the delegate told.
  if (user) mineData_->userData = user;
  saveMineData();
  finishUpdate();
}

void UserDataManager::failedGetUser() { finishUpdate(); }

void UserDataManager::failedGetUserConnection() { finishUpdate(); }

void UserDataManager::finishUpdate() {
  // The delegate is told once and then dropped, so each update needs updatedDelegate set again.
  if (auto d = updatedDelegate) {
    d->doneUserDataUpdate();
    updatedDelegate.reset();
  }
}
