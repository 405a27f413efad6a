// The account requests end to end against the local service over HTTPS with a test CA: creation,
// login, reading, editing, linking, recovery, an expired session and deletion.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/ui/alert_view.h"
#include "Services/AppEnvironment.h"
#include "Services/DeleteAccountAlertView.h"
#include "Services/NETAccount.h"
#include "Services/NETLogin.h"
#include "Services/NETPullAccount.h"
#include "Services/NETRegister.h"
#include "Services/NETUserGet.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/local_service.h"
#include "support/service_test.h"

namespace {

// Delegate for one NETAccount request: it keeps the result on success or sets `failed`, and
// finished() turns true on either.
struct AccountRecorder : NETAccountDelegate {
  std::shared_ptr<AccountResult> result;
  bool failed = false;
  void donePost(std::shared_ptr<AccountResult> r) override { result = r; }
  void failedPost() override { failed = true; }
  bool finished() const { return result || failed; }
};

// Delegate for one NETUserGet request; both failure callbacks count into `failures`, so finished()
// is true after a user or after any failure.
struct UserRecorder : NETUserGetDelegate {
  std::shared_ptr<UserData> user;
  int failures = 0;
  void doneGetUser(const std::shared_ptr<UserData>& u) override { user = u; }
  void failedGetUser() override { ++failures; }
  void failedGetUserConnection() override { ++failures; }
  bool finished() const { return user || failures > 0; }
};

class AccountService : public testing_support::LocalServiceTest {
 protected:
  std::shared_ptr<MineUserData> mine() { return UserDataManager::Instance()->mineData(); }

  // Creates an account for the own record and applies the result as the creation screen does.
  void createAccount(const std::string& name) {
    auto recorder = std::make_shared<AccountRecorder>();
    auto request = std::make_shared<NETAccount>();
    request->delegate = recorder;
    // The third text becomes the user's favorites_area, as the read-back later shows; the user ID
    // passed is the one the own record already holds.
    request->createAccount(name, "hello", "Osaka", UserDataManager::Instance()->getUserID(), "", "",
                           3);
    waitFor([&] { return recorder->finished(); });
    ASSERT_TRUE(recorder->result) << "account creation failed";
    // Stores the result in the own record, after which isCreatedUser() is true and the ID is
    // unchanged.
    UserDataManager::Instance()->updateMyData(name, "", "", "hello", "Osaka", *recorder->result);
  }
  std::shared_ptr<UserData> readUser(const std::string& id) {
    auto recorder = std::make_shared<UserRecorder>();
    auto request = std::make_shared<NETUserGet>();
    request->delegate = recorder;
    request->getUser(id);
    // Waits with a limit of 30 for a callback; a failure and a timeout both return null.
    platform::RunLoop::main().runUntil([&] { return recorder->finished(); }, 30);
    return recorder->user;
  }
};

TEST_F(AccountService, CreateLoginReadEditDelete) {
  // The installation has a user ID before any account exists, and creation keeps that same ID.
  const std::string id = *UserDataManager::Instance()->getUserID();
  createAccount("Ann");
  EXPECT_TRUE(UserDataManager::Instance()->isCreatedUser());
  EXPECT_EQ(UserDataManager::Instance()->getUserID(), id);

  auto login = std::make_shared<NETLogin>()->doLoginSync();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user_id, id);
  // The token from the fresh login replaces the stored one before the reads below.
  UserDataManager::Instance()->refreshSessionToken(*login);

  auto user = readUser(id);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "Ann");
  EXPECT_EQ(user->favorites_area, "Osaka");

  auto recorder = std::make_shared<AccountRecorder>();
  auto edit = std::make_shared<NETAccount>();
  edit->delegate = recorder;
  // Only name and description get values; the other fields are passed as std::nullopt.
  edit->postAccount("Annie", "bio", std::nullopt, id, std::nullopt, std::nullopt, 0);
  waitFor([&] { return recorder->finished(); });
  EXPECT_TRUE(recorder->result);
  user = NETUserGet::getUserSync(id);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "Annie");
  EXPECT_EQ(user->description, "bio");
  // `shown` holds every alert shown so far as "title|message"; none is expected yet.
  EXPECT_TRUE(shown.empty());

  // Without the test CA the service's certificate is refused.
  platform::SetURLLoadingConfig({});
  // With an empty loading config the read fails, and exactly one alert titled "Error" is shown.
  EXPECT_FALSE(NETUserGet::getUserSync(id));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Error|", 0), 0u);
  // Restores the environment from the current settings, test CA included, so the deletion and
  // login below reach the service again.
  AppEnvironment::applyCurrent();
  shown.clear();

  // Copied now because the deletion clears the own record, as the missing user ID after it shows.
  const std::string password = *mine()->password;
  DeleteAccountAlertView::Instance()->doAlert();
  ASSERT_TRUE(platform::AlertView::topAlert()->pressButtonWithTitle("YES"));
  EXPECT_FALSE(UserDataManager::Instance()->getUserID());
  // The deletion went through with no further alert after the question.
  EXPECT_EQ(shown.size(), 1u) << "only the question was shown";

  // The account is gone: its old credentials no longer log in.
  mine()->userData->user_id = id;
  // With the old ID set just above and the old password here, the login tries exactly the deleted
  // account's credentials.
  mine()->password = password;
  EXPECT_FALSE(std::make_shared<NETLogin>()->doLoginSync());
}

// An unknown session token makes the read fail with the re-login alert, and the ReloginAlertView
// singleton reports itself as rendered.
TEST_F(AccountService, ExpiredSessionAsksToLogIn) {
  createAccount("Bo");
  const std::string id = *UserDataManager::Instance()->getUserID();
  mine()->sessionToken = "expired";
  EXPECT_FALSE(readUser(id));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], platform::LocalizedString("LoginErrorTitle") + "|" +
                          platform::LocalizedString("Relogin"));
  EXPECT_TRUE(ReloginAlertView::Instance()->isRendered);
}

TEST_F(AccountService, LinkThenRecoverOnAnotherInstallation) {
  createAccount("Cy");
  const std::string id = *UserDataManager::Instance()->getUserID();
  const std::string oldPassword = *mine()->password;
  auto backend = platform::MobileBackend::Instance();
  // The test backend answers the next Twitter login with the user "obj-cy"; registerTwitter then
  // stores the account's current password on that user as regist_code.
  backend->setLoginOutcome(platform::LoginProvider::Twitter,
                           platform::LoginOutcome::user("obj-cy", true));
  EXPECT_TRUE(NETRegister::registerTwitter());
  EXPECT_EQ(backend->storedUserFields("obj-cy")->at("regist_code"), oldPassword);

  // Another account may not take the same backend user.
  UserDataManager::resetInstance();
  // Dropping the singleton and its info file makes the next Instance() act like a fresh
  // installation with a new user ID.
  std::filesystem::remove(UserDataManager::infoFilePath());
  createAccount("Other");
  shown.clear();
  // The backend still answers with "obj-cy", which is already linked to Cy, so registering this
  // second account fails with a single RegisterAlready alert.
  EXPECT_FALSE(NETRegister::registerMBAASSync());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], platform::LocalizedString("RegisterFailed") + "|" +
                          platform::LocalizedString("RegisterAlready"));

  // A new installation gets the linked account back with a new password.
  UserDataManager::resetInstance();
  std::filesystem::remove(UserDataManager::infoFilePath());
  // With the second argument now false, pulling from Twitter restores Cy's ID and name on the
  // fresh installation without any alert.
  backend->setLoginOutcome(platform::LoginProvider::Twitter,
                           platform::LoginOutcome::user("obj-cy", false));
  shown.clear();
  EXPECT_TRUE(NETPullAccount::pullAccountFromTwitter());
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(UserDataManager::Instance()->getUserID(), id);
  // Recovery issues a new password, and the login below succeeds with it.
  EXPECT_NE(mine()->password, oldPassword);
  EXPECT_EQ(mine()->userData->name, "Cy");
  auto login = std::make_shared<NETLogin>()->doLoginSync();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user_id, id);

  // The old password no longer logs in.
  mine()->password = oldPassword;
  EXPECT_FALSE(std::make_shared<NETLogin>()->doLoginSync());
}

}  // namespace
