// The re-login splash, driven as a user meets it: launched with a login that must be refreshed,
// or presented over a screen after an expired login, against the local service over TLS.
// The model for a screen's tests (README, "Adding a screen").
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/SceneAutoLogin.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/label.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/MineUserData.h"
#include "Services/NETAccount.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/golden.h"
#include "support/service_test.h"

namespace {

struct AccountRecorder : NETAccountDelegate {
  std::shared_ptr<AccountResult> result;
  bool failed = false;
  void donePost(std::shared_ptr<AccountResult> r) override { result = r; }
  void failedPost() override { failed = true; }
};

// Whether the window's root is the scene `identifier` (built or placeholder).
bool RootIs(const std::shared_ptr<platform::Window>& window, const std::string& identifier) {
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return false;
  if (auto placeholder = std::dynamic_pointer_cast<platform::PlaceholderViewController>(root))
    return placeholder->sceneIdentifier() == identifier;
  return root->storyboardIdentifier() == identifier;
}

class SceneAutoLoginTest : public testing_support::LocalServiceTest {
 protected:
  std::shared_ptr<MineUserData> mine() { return UserDataManager::Instance()->mineData(); }

  // An account on the service for the own record, with a login that is due for renewal.
  void createAccountDueForLogin() {
    auto recorder = std::make_shared<AccountRecorder>();
    auto request = std::make_shared<NETAccount>();
    request->delegate = recorder;
    request->createAccount("Ann", "hello", "Osaka", UserDataManager::Instance()->getUserID(), "",
                           "", 3);
    waitFor([&] { return recorder->result || recorder->failed; });
    ASSERT_TRUE(recorder->result) << "account creation failed";
    UserDataManager::Instance()->updateMyData("Ann", "", "", "hello", "Osaka", *recorder->result);
    mine()->latestLogin = 0.0;  // long ago: the launch must log in again
    UserDataManager::Instance()->saveMineData();
    token = mine()->sessionToken.value_or("");
  }

  // Launches the application as `main` does.
  void launch() {
    app = ApplicationMain(nlohmann::json::object());
    driver = std::make_unique<platform::Driver>(app->window);
  }

  // The stored password no longer matches the account on the service, so its login is refused:
  // at launch, or from an expired login met on the home screen; the offer then answered with a
  // new account or cancelled.
  void expectRefusedLoginOffers(bool atLaunch, bool createAccount);

  std::shared_ptr<AppDelegate> app;
  std::unique_ptr<platform::Driver> driver;
  std::string token;
};

TEST_F(SceneAutoLoginTest, AtLaunchLogsInAgainThenMakesHomeTheRoot) {
  createAccountDueForLogin();
  launch();
  ASSERT_TRUE(std::dynamic_pointer_cast<SceneAutoLogin>(app->window->rootViewController()));
  // The splash as the user sees it while the login runs.
  EXPECT_TRUE(driver->showsText("Logging in again…")) << driver->describeTree();
  auto spinner =
      std::dynamic_pointer_cast<platform::ActivityIndicatorView>(driver->findById("indicator"));
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isAnimating());
  const double before = platform::Now();

  waitFor([&] { return RootIs(app->window, "SceneHome"); });
  EXPECT_NE(mine()->sessionToken.value_or(""), "");
  EXPECT_NE(mine()->sessionToken, token) << "the new session token is stored";
  EXPECT_GE(mine()->latestLogin.value_or(0), before);
  EXPECT_FALSE(UserDataManager::Instance()->checkNeedRefresh());
  // The record on disk holds the new login too: a relaunch needs no splash.
  testing_support::AppEnv::resetSingletons();
  EXPECT_EQ(UserDataManager::Instance()->mineData()->sessionToken, mine()->sessionToken);
}

// The service no longer accepts the stored account (its data was made anew, the password was
// changed elsewhere): the login itself is refused with 401. Asking "Log in again?" would only
// repeat the refusal for ever; the person is told and offered a new account or a log-in, at
// launch and after an expired login met on a screen alike. Cancelling keeps the record as it is
// (the refusal may pass); a new account clears the refused id and password and gets a new id,
// although the refused one is still taken on the service.
void SceneAutoLoginTest::expectRefusedLoginOffers(bool atLaunch, bool createAccount) {
  createAccountDueForLogin();
  const auto id = mine()->userData->user_id;
  const auto session = mine()->sessionToken;
  mine()->password = std::string("not-the-password");
  if (!atLaunch) mine()->latestLogin = platform::Now();
  UserDataManager::Instance()->saveMineData();
  launch();
  std::shared_ptr<platform::ViewController> home;
  if (!atLaunch) {
    home = app->window->rootViewController();
    ASSERT_TRUE(RootIs(app->window, "SceneHome"));
    app->forceLoginScene();
    ASSERT_TRUE(std::dynamic_pointer_cast<SceneAutoLogin>(home->presentedViewController()));
  }
  waitFor([&] {
    return RootIs(app->window, "SceneHome") && !platform::AlertView::visibleAlerts().empty();
  });
  if (home) {
    waitFor([&] { return home->presentedViewController() == nullptr; });
    EXPECT_EQ(app->window->rootViewController(), home);
  }
  EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u)
      << "no expired-login question beside the offer";
  EXPECT_TRUE(driver->showsText("Could not log in"));
  EXPECT_FALSE(driver->showsText("Your login has expired. Log in again?"));
  if (createAccount) {
    // The offer leads to the account creation over the screen the person was on.
    ASSERT_TRUE(driver->press("Create an account"));
    waitFor([&] { return driver->findById("doneAccount") != nullptr; });
  } else {
    ASSERT_TRUE(driver->press("Cancel"));
    waitFor([&] { return platform::AlertView::visibleAlerts().empty(); });
  }
  app.reset();
  driver.reset();
  testing_support::AppEnv::resetSingletons();
  EXPECT_EQ(mine()->userData->name, std::optional<std::string>("Ann"));
  if (!createAccount) {
    EXPECT_EQ(mine()->userData->user_id, id);
    EXPECT_EQ(mine()->password, std::optional<std::string>("not-the-password"));
    EXPECT_EQ(mine()->sessionToken, session);
    return;
  }
  EXPECT_FALSE(UserDataManager::Instance()->hasSession());
  EXPECT_FALSE(mine()->userData->user_id);
  EXPECT_FALSE(mine()->password);
  auto recorder = std::make_shared<AccountRecorder>();
  auto request = std::make_shared<NETAccount>();
  request->delegate = recorder;
  request->createAccount("Ann", "", "", UserDataManager::Instance()->getUserID(), "", "", 0);
  waitFor([&] { return recorder->result || recorder->failed; });
  ASSERT_TRUE(recorder->result);
  EXPECT_NE(recorder->result->user_id, id);
}

TEST_F(SceneAutoLoginTest, ARefusedLoginAtLaunchOffersANewAccountThatGetsANewId) {
  expectRefusedLoginOffers(true, true);
}

TEST_F(SceneAutoLoginTest, ARefusedLoginOverAScreenOffersANewAccountThatGetsANewId) {
  expectRefusedLoginOffers(false, true);
}

TEST_F(SceneAutoLoginTest, ARefusedLoginOfferCancelledKeepsTheRecord) {
  expectRefusedLoginOffers(true, false);
}

TEST_F(SceneAutoLoginTest, PresentedOverAScreenDismissesItselfAndLeavesThatScreenAsItWas) {
  createAccountDueForLogin();
  mine()->latestLogin = platform::Now();  // fresh: the launch goes straight home
  UserDataManager::Instance()->saveMineData();
  launch();
  auto home = app->window->rootViewController();
  ASSERT_TRUE(RootIs(app->window, "SceneHome"));
  home->view()->setAccessibilityIdentifier("home-state");

  // An expired login met by a request; the user agreed to log in again.
  app->forceLoginScene();
  auto splash = std::dynamic_pointer_cast<SceneAutoLogin>(home->presentedViewController());
  ASSERT_TRUE(splash);
  std::weak_ptr<SceneAutoLogin> weakSplash = splash;
  splash.reset();
  app->forceLoginScene();  // a second expiry while the splash shows adds no second one
  EXPECT_EQ(home->presentedViewController(), weakSplash.lock());

  waitFor([&] { return home->presentedViewController() == nullptr; });
  EXPECT_EQ(app->window->rootViewController(), home);
  EXPECT_EQ(home->view()->accessibilityIdentifier(), "home-state");
  EXPECT_NE(mine()->sessionToken, token);
  // Nothing holds the closed splash any more.
  waitFor([&] { return weakSplash.expired(); });
}

TEST_F(SceneAutoLoginTest, ReportsItsScreenNameEachTimeItIsShown) {
  createAccountDueForLogin();
  launch();
  auto tracker = platform::Analytics::Instance()->defaultTracker();
  ASSERT_TRUE(tracker);
  EXPECT_EQ(tracker->screenName(), std::optional<std::string>("SceneAutoLogin"));
  waitFor([&] { return RootIs(app->window, "SceneHome"); });
}

// The splash's picture, held still by a transport that never answers.
TEST(SceneAutoLoginRender, MatchesTheGoldenInEnglishAndJapanese) {
  for (const char* language : {"en", "ja"}) {
    testing_support::AppEnv env;
    auto transport = platform::FakeTransport::Install();
    platform::DeviceOptions options;
    options.preferredLanguages = {language};
    platform::DeviceOptions::setCurrent(options);
    MainStoryboard::registerScenes();
    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(platform::Storyboard::named(MainStoryboard::kName)
                                      ->instantiateViewControllerWithIdentifier("SceneAutoLogin"));
    window->makeKeyAndVisible();
    env.runFor(0.1);
    EXPECT_EQ(transport->pendingCount(), 1u) << "one login request per screen";
    auto image = platform::Renderer::renderScreen(*window);
    EXPECT_TRUE(
        testing_support::MatchesGolden(*image, std::string("scene_auto_login_") + language));
    EXPECT_GE(testing_support::StatusBarContrast(*window), 4.5) << "dark text on the light splash";
    // A failed login ends the request (and with it the screen's last owner).
    ASSERT_TRUE(transport->respond(platform::FakeReply::Failure(platform::kURLErrorTimedOut)));
    env.runFor(0.1);
  }
}

}  // namespace
