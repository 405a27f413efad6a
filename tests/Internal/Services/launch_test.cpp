/*
 * Drives the app's launch inside an AppEnv sandbox and checks what launch leaves behind: the first
 * screen for a given stored user, the order of service setup calls in the service log, where the
 * delegate presents the automatic-login scene, how remote notifications are routed by application
 * state, and what a device token stores on the backend installation. Launch registers a
 * placeholder tutorial scene before calling ApplicationMain. Each test, or table case, therefore
 * starts from a fresh AppEnv and then launches. StoreCreatedUser has to run before Launch, because
 * it saves the record and resets the singletons so that launch reads the record back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Interface/Scene/SceneAutoLogin.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Services/AppDelegate.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {

// Prepares the stored record of an earlier run: a created user whose last login is `age` old.
void StoreCreatedUser(AppEnv& env, double age, const std::string& token = "tok") {
  // An ASSERT failure here returns only from this helper, so a failed save is reported while the
  // caller goes on launching.
  auto m = UserDataManager::Instance();
  m->mineData()->password = "pw";
  m->mineData()->sessionToken = token;
  // latestLogin is an absolute time, so an age of 43200 gives a login stamped 43200 seconds before
  // the current clock reading.
  m->mineData()->latestLogin = platform::Now() - age;
  ASSERT_TRUE(m->saveMineData());
  // Dropping the singletons discards the in-memory copy, so the launch has to load the user from
  // what was saved.
  AppEnv::resetSingletons();
}

std::shared_ptr<platform::ViewController> Launch() {
  // Registering the tutorial as a placeholder lets a first-run launch yield a controller that
  // SceneName can name by its scene identifier.
  auto& board = *platform::Storyboard::named("Main_iPhone");
  board.registerScene("SceneTutorial", [] {
    return std::make_shared<platform::PlaceholderViewController>("SceneTutorial");
  });
  board.setInitialScene("SceneTutorial");
  auto delegate = ApplicationMain(nlohmann::json::object());
  return delegate->window->rootViewController();
}

std::string SceneName(const std::shared_ptr<platform::ViewController>& vc) {
  // Order matters: the login scene is matched by type, placeholders by their own identifier,
  // storyboard scenes by storyboardIdentifier, and anything else, null included, becomes "other".
  if (std::dynamic_pointer_cast<SceneAutoLogin>(vc)) return "SceneAutoLogin";
  if (auto p = std::dynamic_pointer_cast<platform::PlaceholderViewController>(vc))
    return p->sceneIdentifier();
  // Scenes made by the storyboard know their identifier.
  if (vc && !vc->storyboardIdentifier().empty()) return vc->storyboardIdentifier();
  return "other";
}

}  // namespace

TEST(Launch, FirstScreenTable) {
  struct Case {
    const char* what;
    bool created;
    double age;
    std::string token;
    std::string expected;
  };
  // The 43200 and 43201 rows pin the boundary: a login exactly 43200 seconds old still leads to
  // SceneHome, and one second older leads to SceneAutoLogin.
  const Case cases[] = {
      {"first run", false, 0, "", "SceneTutorial"},
      {"fresh login", true, 100, "tok", "SceneHome"},
      {"exactly 43200 s", true, 43200.0, "tok", "SceneHome"},
      {"one second more", true, 43201.0, "tok", "SceneAutoLogin"},
      // A user with an empty token is not a created user: the first-run screens stay.
      {"empty token", true, 10, "", "SceneTutorial"},
  };
  for (const auto& c : cases) {
    // A fresh AppEnv per case keeps one row's stored user out of the next launch.
    AppEnv env;
    if (c.created) StoreCreatedUser(env, c.age, c.token);
    EXPECT_EQ(SceneName(Launch()), c.expected) << c.what;
  }
}

TEST(Launch, CallOrderInTheServicesLog) {
  AppEnv env;
  Launch();
  std::vector<std::string> names;
  for (const auto& c : platform::ServiceLog::Instance()->calls()) names.push_back(c.service + "." + c.call);
  const std::vector<std::string> expected = {
      "ad.sendDeviceIdentifier",         "crash.startWithApiKey",
      "invitations.setApiKey",           "invitations.setFacebookAppId",
      "backend.setApplicationKey",       "backend.setTwitterConsumerKey",
      "backend.initializeFacebook",      "backend.handleRichPush",
      "backend.trackAppOpened",          "analytics.setDispatchInterval",
      "analytics.setTrackUncaughtExceptions", "analytics.setLoggerLevel",
      "analytics.trackerWithTrackingId"};
  // Only the prefix is compared: launch may log more calls afterwards, but these must come first
  // and in exactly this order.
  ASSERT_GE(names.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
  EXPECT_EQ(platform::Application::shared()->registeredRemoteNotificationTypes(), 7u);
  EXPECT_TRUE(platform::NavigationBar::appearance().backgroundImage);
  EXPECT_TRUE(platform::Application::shared()->delegate());
}

TEST(Launch, ForceLoginScenePresentsOnceOnTheTopScreen) {
  AppEnv env;
  auto root = Launch();
  auto delegate = AppDelegate::shared();
  // The first call presents the login scene on the root; the second, made while it is showing,
  // must neither replace it nor stack another on top.
  delegate->forceLoginScene();
  auto first = root->presentedViewController();
  EXPECT_TRUE(std::dynamic_pointer_cast<SceneAutoLogin>(first));
  delegate->forceLoginScene();  // already showing
  EXPECT_EQ(root->presentedViewController(), first);
  EXPECT_FALSE(first->presentedViewController());
  // Dismissing it clears the way to test presentation over a different modal.
  first->dismissViewController(false, nullptr);

  auto modal = std::make_shared<platform::ViewController>();
  root->presentViewController(modal, false, nullptr);
  // With a modal already on the root, the login scene goes onto the topmost controller, the modal.
  delegate->forceLoginScene();
  EXPECT_TRUE(std::dynamic_pointer_cast<SceneAutoLogin>(modal->presentedViewController()));
}

TEST(Launch, NotificationRoutingByApplicationState) {
  AppEnv env;
  Launch();
  auto app = platform::Application::shared();
  auto payload = nlohmann::json::parse(R"({"aps": {"alert": "hi"}, "com.nifty.RichUrl": "http://x"})");
  // Counts backend calls of one name across the whole log.
  auto count = [](const char* call) {
    int n = 0;
    for (const auto& c : platform::ServiceLog::Instance()->calls("backend")) n += c.call == call;
    return n;
  };
  // The baselines absorb the handleRichPush and trackAppOpened calls that launch itself made.
  const int rich = count("handleRichPush"), opened = count("trackAppOpened");
  ASSERT_EQ(app->applicationState(), platform::ApplicationState::Active);
  // While active, a delivered notification triggers neither call.
  app->deliverRemoteNotification(payload);
  EXPECT_EQ(count("handleRichPush"), rich);
  EXPECT_EQ(count("trackAppOpened"), opened);

  app->enterBackground();
  // In the background, a payload carrying the rich URL key triggers each call once.
  app->deliverRemoteNotification(payload);
  EXPECT_EQ(count("handleRichPush"), rich + 1);
  EXPECT_EQ(count("trackAppOpened"), opened + 1);
  // A payload without that key is still tracked as an open, but gets no rich-push handling.
  app->deliverRemoteNotification(nlohmann::json::parse(R"({"aps": {}})"));
  EXPECT_EQ(count("handleRichPush"), rich + 1);
  EXPECT_EQ(count("trackAppOpened"), opened + 2);
}

TEST(Launch, DeviceTokenSetsTheInstallationLanguage) {
  AppEnv env;
  Launch();
  // The bytes 0xAB 0x01 are expected back as the lowercase hex string "ab01".
  platform::Application::shared()->deliverDeviceToken({0xAB, 0x01});
  // Half a second of loop time lets the token save create the installation and its objectId.
  env.runFor(0.5);
  auto backend = platform::MobileBackend::Instance();
  auto id = backend->currentInstallation()->objectId();
  ASSERT_TRUE(id);
  // The query answers on a worker; give it the loop until the language is stored.
  platform::RunLoop::main().runUntil(
      [&] {
        auto stored = backend->storedInstallation(*id);
        return stored && stored->count("language");
      },
      5.0);
  auto stored = backend->storedInstallation(*id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("language"), "en");
  EXPECT_EQ(stored->at("deviceToken"), "ab01");
}
