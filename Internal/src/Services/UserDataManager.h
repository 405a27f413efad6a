#pragma once
// Keeper of the signed-in user's own record: loads or migrates it at launch, saves it to
// "Info.dat" after every change, answers the login-state questions and runs SNS login and
// withdrawal.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/base/singleton.h"
#include "Services/MineUserData.h"
#include "Services/NETUserGet.h"

namespace platform {
class BackendUser;
}

class UserDataManagerDelegate {
 public:
  virtual ~UserDataManagerDelegate() = default;
  virtual void doneUserDataUpdate() = 0;
};

class UserDataManager : public platform::Singleton<UserDataManager>,
                        public NETUserGetDelegate,
                        public std::enable_shared_from_this<UserDataManager> {
 public:
  // Seconds after the last login from which the login must be renewed.
  static constexpr double kRefreshInterval = 43200.0;

  // Loads or creates the record and saves it once.
  UserDataManager();

  std::shared_ptr<MineUserData> mineData() const { return mineData_; }
  std::shared_ptr<UserDataManagerDelegate> updatedDelegate;

  // Archives the record and writes "Info.dat" atomically (owner-only). On failure shows
  // "Error" / "CantSaveFile" and keeps the record in memory; returns whether it was written.
  bool saveMineData();

  bool isCreatedUser() const;
  // Whether a login gave this device a session: without one nobody is signed in (someone looking
  // around without an account), and no login can have expired.
  bool hasSession() const;
  bool checkNeedRefresh() const;
  std::optional<std::string> getUserID() const;

  void refreshSessionToken(const AccountResult& result);
  // After creating an account.
  void updateMyData(const std::optional<std::string>& name, const std::optional<std::string>& face,
                    const std::optional<std::string>& thumb,
                    const std::optional<std::string>& profile,
                    const std::optional<std::string>& area, const AccountResult& result);
  // After a profile edit.
  void updateMyData(const std::optional<std::string>& name, const std::optional<std::string>& face,
                    const std::optional<std::string>& thumb,
                    const std::optional<std::string>& profile);
  void setLastNotify();
  // The last-notify time becomes `time` (seconds since 1970) and is saved.
  void setLastNotify(double time);
  void setFirstLaunch(bool isFirst);
  void updateLoginData(const std::shared_ptr<platform::BackendUser>& user, int sns_type);
  void updateLocalUserData(int sns_type);
  void setACL(int sns_type);
  // The account is gone: its id, password and session token are cleared and saved, and its
  // stored activities dropped.
  void withdrawal();
  // The person chose a new account after the service refused the stored id and password: the
  // session token, the id and the password are cleared as a withdrawal clears them and saved, so
  // the new account gets a new id (the refused one may still be taken on the service), and the
  // refused account's activities are dropped. The profile stays.
  void forgetRefusedAccount();

  using LoginHandler = std::function<void(bool)>;
  void onTwitterLogin(LoginHandler handler);
  void onFBLogin(LoginHandler handler);
  void doRefresh(int sns_type, LoginHandler handler);

  // Profile refresh through the user request.
  void updateMyProfileAsync();
  void doneGetUser(const std::shared_ptr<UserData>& user) override;
  void failedGetUser() override;
  void failedGetUserConnection() override;

  // Where "Info.dat" lives.
  static std::string infoFilePath();

 private:
  void load();
  void loginFinished(int sns_type, const std::shared_ptr<platform::BackendUser>& user,
                     const std::optional<std::string>& errorText, const LoginHandler& handler);
  void finishUpdate();

  std::shared_ptr<MineUserData> mineData_;
};
