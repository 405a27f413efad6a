// The first run, the profile editor, deletion and the SNS log-in and link screens, driven through
// the window against the local service, in English and in Japanese.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/SceneAccountEdit.h"
#include "Interface/Scene/SceneFirstAccount.h"
#include "Interface/Scene/SceneHome.h"
#include "Interface/Scene/SceneRegistration.h"
#include "Interface/Scene/SceneSNSLogIn.h"
#include "Interface/Scene/SceneSetting.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Interface/View/FloatingPlaceholderTextView.h"
#include "Interface/View/URLImageView.h"
#include "Location/UIMapHome.h"
#include "Platform/base/clock.h"
#include "Platform/graphics/image.h"
#include "Platform/services/analytics.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/text_input.h"
#include "Services/ActivityData.h"
#include "Services/ActivityManager.h"
#include "Services/MyS3File.h"
#include "Services/NETBase.h"
#include "Services/NETUserGet.h"
#include "Services/ReloginAlertView.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "screens_fixture.h"
#include "support/golden.h"
#include "support/service_test.h"

using accounts_test::FindScreen;
using platform::LoginOutcome;
using platform::LoginProvider;

namespace {

std::string L(const char* key) { return NETBase::Localized(key); }

class AccountScreens : public testing_support::LocalServiceTest,
                       public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    LocalServiceTest::SetUp();
    MyS3File::resetClient();
    accounts_test::SetLanguage(GetParam());
    platform::Analytics::Instance()->trackerWithTrackingId("UA-TEST");
    app = accounts_test::LaunchApp();
  }
  void TearDown() override {
    platform::ActionSheet::resetRegistry();
    app.reset();
    LocalServiceTest::TearDown();
  }

  void settle() { platform::RunLoop::main().runFor(0.05); }
  void tapId(const std::string& id) {
    std::string error;
    auto v = driver.findById(id);
    ASSERT_TRUE(v) << id << "\n" << driver.describeTree();
    ASSERT_TRUE(driver.tap(v, &error)) << id << ": " << error;
    settle();
  }
  void typeInto(const std::string& id, const std::string& text) {
    std::string error;
    ASSERT_TRUE(driver.type(driver.findById(id), text, &error)) << id << ": " << error;
  }
  // The alert up now ("title|message"), pressed away with its first button.
  std::string takeAlert() {
    auto top = platform::AlertView::topAlert();
    if (!top) return "";
    std::string text = top->title() + "|" + top->message();
    top->pressButtonWithTitle(top->buttonTitles().empty() ? "" : top->buttonTitles()[0]);
    settle();
    return text;
  }
  // A face picked with the camera: the picker's delegate hears JPEG data.
  void pickFace(SceneAccountSub& screen, platform::Color color) {
    ASSERT_TRUE(screen.picker);
    ASSERT_EQ(FindScreen<QenImagePickerController>(app), screen.picker);
    auto photo = platform::Image::withColor(color, {300, 300});
    screen.imagePickerController(*screen.picker, {{"data", photo->jpegData(0.9)}});
    settle();
    EXPECT_FALSE(FindScreen<QenImagePickerController>(app));
  }
  bool rootIs(const std::string& scene) const {
    auto root = app->window->rootViewController();
    if (scene == "SceneHome") return IsHomeScene(root);
    auto p = std::dynamic_pointer_cast<platform::PlaceholderViewController>(root);
    return p && p->sceneIdentifier() == scene;
  }
  void toSceneFirst() {
    auto tutorial = FindScreen<SceneTutorial>(app);
    ASSERT_TRUE(tutorial);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(tutorial->goToNextPage());
      settle();
    }
  }
  // The first run up to a created account with a name, texts and (optionally) a face.
  std::shared_ptr<SceneFirstAccount> createAccount(const std::string& name, bool face,
                                                   bool fromTutorial = true) {
    if (fromTutorial) {
      toSceneFirst();
      tapId("firstCreateAccount");
    }
    auto screen = FindScreen<SceneFirstAccount>(app);
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    typeInto("textName", name);
    typeInto("textProfile", "Hello\nfrom the station");
    typeInto("textArea", "Shibuya");
    // The edited area stands 80 points below the visible top; a tap elsewhere ends the edit.
    EXPECT_EQ(screen->keyboardOffset, 312 - 80);
    screen->touchesOtherView();
    settle();
    EXPECT_EQ(screen->keyboardOffset, 0);
    EXPECT_EQ(screen->scrollView.lock()->frame().y(), 0);
    if (face) {
      tapId("faceButton");
      pickFace(*screen, platform::Color::rgb255(40, 120, 200));
    }
    screen->onAccept();
    waitFor([this] { return rootIs("SceneHome") || platform::AlertView::topAlert(); });
    return screen;
  }
  // The home screen that ends the first run, as a newcomer sees it: a tip pointing at the
  // centre button, the map at the tutorial region of the language, posts loaded around it.
  void expectFirstTimeHome() {
    auto home = FindScreen<SceneHome>(app);
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isFirstTime);
    auto tip = std::dynamic_pointer_cast<platform::PopTipView>(driver.findById("home.tip"));
    ASSERT_TRUE(tip) << driver.describeTree();
    EXPECT_EQ(tip->message(), L("TapToCurrentLocation"));
    EXPECT_EQ(tip->superview(), home->view());
    const auto button =
        home->buttonCenter->convertRect(home->buttonCenter->bounds(), home->view().get());
    EXPECT_LE(tip->frame().x(), button.midX());
    EXPECT_GE(tip->frame().maxX(), button.midX());
    const bool ja = GetParam() == std::string("ja");
    const auto centre = home->mapView->map->region().center;
    EXPECT_NEAR(centre.latitude, ja ? 34.704734 : 40.75876, 1e-6);
    EXPECT_NEAR(centre.longitude, ja ? 135.510386 : -73.984754, 1e-6);
    EXPECT_TRUE(home->mapView->firstSpan());
    // The first load goes to the service around the map's centre and ends.
    waitFor([&] { return home->currentSectionObject && !home->reloading; });
    EXPECT_TRUE(home->currentSectionObject->arrayPostData);
    for (auto& a : shown) ADD_FAILURE() << a;
  }
  std::shared_ptr<UserData> serviceUser() {
    return NETUserGet::getUserSync(UserDataManager::Instance()->getUserID().value_or(""));
  }
  // The settings in a navigation stack as the window's root (as the own page pushes it).
  std::shared_ptr<SceneSetting> openSettings() {
    auto settings = std::dynamic_pointer_cast<SceneSetting>(
        platform::Storyboard::named("Main_iPhone")
            ->instantiateViewControllerWithIdentifier("SceneSetting"));
    auto nav = std::make_shared<platform::NavigationController>(settings);
    app->window->setRootViewController(nav);
    settle();
    return settings;
  }
  std::shared_ptr<SceneAccountEdit> openEditor() {
    openSettings();
    tapId("rowEdit");
    auto edit = FindScreen<SceneAccountEdit>(app);
    EXPECT_TRUE(edit);
    if (edit) waitFor([&] { return !edit->indicator || edit->indicator->isHidden(); });
    return edit;
  }

  std::shared_ptr<AppDelegate> app;
  platform::Driver driver;
};

TEST_P(AccountScreens, FirstRunCreatesTheAccountWithAFace) {
  toSceneFirst();
  tapId("firstCreateAccount");
  auto screen = FindScreen<SceneFirstAccount>(app);
  ASSERT_TRUE(screen);
  // The terms notice links its part to the terms page.
  auto notice = screen->labelNotify.lock();
  ASSERT_TRUE(notice);
  const bool linkInText = L("AgreeNotify").find(L("AgreeNotifyLink")) != std::string::npos;
  ASSERT_EQ(notice->links().size(), linkInText ? 1u : 0u);
  if (linkInText) {
    EXPECT_EQ(notice->links()[0].url, SceneSetting::WebPageURL("/rule"));
  }

  // Without a name nothing is sent, nor with one of spaces alone.
  screen->onAccept();
  EXPECT_EQ(takeAlert(), L("PostError") + "|" + L("NameErrorMessage"));
  EXPECT_TRUE(screen->indicator->isHidden());
  typeInto("textName", " \u3000 ");
  screen->onAccept();
  EXPECT_EQ(takeAlert(), L("PostError") + "|" + L("NameBlankMessage"));
  EXPECT_TRUE(screen->indicator->isHidden());
  EXPECT_FALSE(UserDataManager::Instance()->isCreatedUser());
  screen->textName.lock()->setText("");

  screen.reset();
  shown.clear();
  createAccount(GetParam() == std::string("ja") ? "テスト太郎" : "Taro", true, false);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  expectFirstTimeHome();
  auto manager = UserDataManager::Instance();
  EXPECT_TRUE(manager->isCreatedUser());
  auto mine = manager->mineData()->userData;
  ASSERT_TRUE(mine->image && mine->thumb);
  EXPECT_NE(mine->image->find("/icon/"), std::string::npos);
  EXPECT_TRUE(mine->image->ends_with(".jpg"));
  EXPECT_TRUE(mine->thumb->ends_with(".jpg:thumb"));
  EXPECT_EQ(mine->thumb->substr(0, mine->thumb->size() - 6), *mine->image);

  auto user = serviceUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, mine->name);
  EXPECT_EQ(user->image, mine->image);
  EXPECT_EQ(user->thumb, mine->thumb);
  EXPECT_EQ(user->description, "Hello\nfrom the station");
  EXPECT_EQ(user->favorites_area, "Shibuya");
  bool event = false;
  for (const auto& c : platform::ServiceLog::Instance()->calls("analytics"))
    event = event || c.args.find("createAccount") != std::string::npos;
  EXPECT_TRUE(event);
}

// The service made the account but its reply never reached the record (the connection dropped,
// or the application was killed before it saved): the id it took must not stay in the record, or
// every later try would be refused with "a user with this id exists".
TEST_P(AccountScreens, AnAccountWhoseReplyWasLostDoesNotBlockTheNextTry) {
  const std::string taken = UserDataManager::Instance()->getUserID().value_or("");
  ASSERT_FALSE(taken.empty());
  ASSERT_TRUE(NETBase::PostConnectionSync(
      "/users.json", nlohmann::json{{"id", taken}, {"password", "lost"}, {"name", "Taro"}},
      nullptr));
  auto screen = createAccount("Taro", false);
  ASSERT_TRUE(screen);
  ASSERT_FALSE(rootIs("SceneHome"));
  std::vector<std::string> alerts;
  while (platform::AlertView::topAlert()) alerts.push_back(takeAlert());
  EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Error|" + L("ErrorAddAccount")), alerts.end());
  EXPECT_TRUE(screen->indicator->isHidden());
  shown.clear();

  screen->onAccept();
  waitFor([this] { return rootIs("SceneHome") || platform::AlertView::topAlert(); });
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  auto manager = UserDataManager::Instance();
  EXPECT_TRUE(manager->isCreatedUser());
  EXPECT_NE(manager->getUserID(), taken);
  auto user = serviceUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "Taro");
}

TEST_P(AccountScreens, LookingAroundFirstEndsTheTutorialOnAFirstTimeHome) {
  ASSERT_TRUE(UserDataManager::Instance()->mineData()->isFirstLaunch);
  // The listing of posts needs a session: this device holds one.
  const std::string id = std::string("looker-") + GetParam();
  auto reply = NETBase::PostConnectionSync(
      "/users.json", nlohmann::json{{"id", id}, {"password", "pw-" + id}, {"name", id}}, nullptr);
  ASSERT_TRUE(reply) << "account not created";
  auto mine = UserDataManager::Instance()->mineData();
  mine->userData->user_id = (*reply)["data"]["id"].get<std::string>();
  mine->sessionToken = (*reply)["data"]["session_token"].get<std::string>();
  mine->password = "pw-" + id;
  mine->latestLogin = platform::Now();
  toSceneFirst();
  tapId("firstLater");
  ASSERT_TRUE(rootIs("SceneHome"));
  EXPECT_FALSE(UserDataManager::Instance()->mineData()->isFirstLaunch);
  expectFirstTimeHome();
}

TEST_P(AccountScreens, LookingAroundWithoutAnAccountAsksForOneAndComesBack) {
  toSceneFirst();
  tapId("firstLater");
  ASSERT_TRUE(rootIs("SceneHome"));
  auto users = UserDataManager::Instance();
  ASSERT_FALSE(users->isCreatedUser());
  // The first load is answered without an account: no login has expired.
  expectFirstTimeHome();
  auto home = FindScreen<SceneHome>(app);
  ASSERT_TRUE(home);
  auto homeNav = app->window->rootViewController();

  // What needs an account asks for one and opens nothing.
  for (const char* id : {"home.post", "home.myPage", "home.activity"}) {
    SCOPED_TRACE(id);
    tapId(id);
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), L("AccountNeededTitle"));
    EXPECT_EQ(homeNav->presentedViewController(), nullptr);
    EXPECT_EQ(home->navigationController()->topViewController(), home);
    ASSERT_TRUE(question->pressButtonWithTitle(L("Cancel")));
    settle();
  }
  // A refusal by the service asks the same, never whether to log in again.
  ReloginAlertView::Instance()->doAlert();
  settle();
  auto question = platform::AlertView::topAlert();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->title(), L("AccountNeededTitle"));
  for (auto& a : shown) EXPECT_EQ(a.find(L("LoginErrorTitle")), std::string::npos) << a;

  // The log-in screen it opens closes back to the home.
  ASSERT_TRUE(question->pressButtonWithTitle(L("LoginTitle")));
  settle();
  ASSERT_TRUE(FindScreen<SceneSNSLogIn>(app));
  tapId("closeLogIn");
  platform::RunLoop::main().runFor(0.5);
  EXPECT_FALSE(homeNav->presentedViewController());

  // A new account made from the question leaves the person where they were, signed in.
  tapId("home.post");
  ASSERT_TRUE(platform::AlertView::topAlert());
  ASSERT_TRUE(platform::AlertView::topAlert()->pressButtonWithTitle(L("FirstCreateAccount")));
  settle();
  auto screen = createAccount("Kai", false, false);
  ASSERT_TRUE(screen);
  waitFor([&] { return users->isCreatedUser() && !homeNav->presentedViewController(); });
  EXPECT_EQ(app->window->rootViewController(), homeNav);
  EXPECT_FALSE(platform::AlertView::topAlert()) << takeAlert();
  tapId("home.myPage");
  EXPECT_FALSE(platform::AlertView::topAlert()) << takeAlert();
  EXPECT_NE(home->navigationController()->topViewController(), home);
}

TEST_P(AccountScreens, AccountWithoutAFaceSendsEmptyPictures) {
  createAccount("Hana", false);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  auto user = serviceUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->image.value_or(""), "");
  EXPECT_EQ(user->thumb.value_or(""), "");
}

TEST_P(AccountScreens, EditingTheProfileAndRemovingTheFace) {
  createAccount("Taro", true);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  const auto before = serviceUser();
  ASSERT_TRUE(before && before->thumb && !before->thumb->empty());

  auto edit = openEditor();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->imageFace.lock()->cornerCircle()) << "round as on creation";
  // Every button of the form shows whole at first sight, below the bar.
  for (const char* id : {"linkAccount", "deleteAccount"}) {
    auto button = driver.findById(id);
    ASSERT_TRUE(button) << id;
    const platform::Rect onScreen = button->convertRect(button->bounds(), nullptr);
    EXPECT_LE(onScreen.maxY(), app->window->bounds().height()) << id;
  }
  EXPECT_EQ(edit->textName.lock()->text(), "Taro");
  EXPECT_EQ(edit->textArea.lock()->text(), "Shibuya");
  EXPECT_EQ(edit->imageURL, before->image);

  // Saving without a new face keeps the pictures; a new name goes to the service.
  edit->textName.lock()->setText("Jiro");
  tapId("saveAccount");
  waitFor([&] { return edit->navigationController() == nullptr; });
  auto after = serviceUser();
  EXPECT_EQ(after->name, "Jiro");
  EXPECT_EQ(after->image, before->image);
  EXPECT_EQ(UserDataManager::Instance()->mineData()->userData->name, "Jiro");

  // A long name and profile pasted are cut to what the service keeps, and saved.
  edit = openEditor();
  ASSERT_TRUE(edit);
  auto name = edit->textName.lock();
  name->setText("");
  name->pasteText(std::string(100, 'n'));
  auto profile = edit->textProfile.lock();
  profile->setText("");
  profile->pasteText(std::string(20000, 'p'));
  tapId("saveAccount");
  waitFor(
      [&] { return edit->navigationController() == nullptr || platform::AlertView::topAlert(); });
  EXPECT_EQ(takeAlert(), "");
  after = serviceUser();
  EXPECT_EQ(after->name, std::string(64, 'n'));
  EXPECT_EQ(after->description, std::string(500, 'p'));

  // A new face, then removed: both pictures are cleared at the service.
  edit = openEditor();
  ASSERT_TRUE(edit);
  tapId("faceButton");
  pickFace(*edit, platform::Color::rgb255(200, 80, 40));
  tapId("faceButton");
  auto sheet = platform::ActionSheet::topSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), L("ImageAlreadySet"));
  ASSERT_TRUE(sheet->pressButtonWithTitle(L("ImageDisable")));
  settle();
  EXPECT_FALSE(edit->image);
  EXPECT_FALSE(edit->thumbURL);
  tapId("saveAccount");
  waitFor([&] { return edit->navigationController() == nullptr; });
  after = serviceUser();
  EXPECT_EQ(after->image.value_or(""), "");
  EXPECT_EQ(after->thumb.value_or(""), "");
  EXPECT_EQ(UserDataManager::Instance()->mineData()->userData->thumb.value_or(""), "");
}

TEST_P(AccountScreens, DeletingTheAccountStartsOverAtTheTutorial) {
  createAccount("Taro", false);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  const std::string id = UserDataManager::Instance()->getUserID().value_or("");
  // Someone liked Taro's voice: the activity is stored as a fetch stores it, unread.
  ActivityManager::Instance()->addData({ActivityData::makeActivityDataFromDic(
      {{"id", 9001},
       {"type", "Like"},
       {"path", "/posts/1.json"},
       {"created", "2026-01-01T00:00:00.000Z"},
       {"from_user", {{"id", "someone"}, {"name", "Sakura"}}}})});
  ASSERT_EQ(ActivityManager::Instance()->getNotReadingCount(), 1);
  auto edit = openEditor();
  ASSERT_TRUE(edit);
  tapId("deleteAccount");
  auto question = platform::AlertView::topAlert();
  ASSERT_TRUE(question);
  ASSERT_TRUE(question->pressButtonWithTitle("YES"));
  settle();
  EXPECT_TRUE(FindScreen<SceneTutorial>(app));
  EXPECT_FALSE(UserDataManager::Instance()->isCreatedUser());
  EXPECT_FALSE(NETUserGet::getUserSync(id));

  // The next account made on this home sees none of Taro's activities.
  createAccount("Hanako", false);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  EXPECT_NE(UserDataManager::Instance()->getUserID().value_or(""), id);
  EXPECT_EQ(ActivityManager::Instance()->getActivityCount(), 0);
  auto badge = driver.findById("home.badge");
  EXPECT_TRUE(!badge || badge->isHidden()) << driver.describeTree();
}

TEST_P(AccountScreens, LinkingThenLoggingInOnANewInstallation) {
  auto backend = platform::MobileBackend::Instance();
  backend->setLoginOutcome(LoginProvider::Twitter,
                           LoginOutcome::user(std::string("obj-tw-") + GetParam(), false));
  createAccount("Taro", false);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  const std::string id = UserDataManager::Instance()->getUserID().value_or("");

  auto settings = openSettings();
  tapId("rowLink");
  auto link = FindScreen<SceneRegistration>(app);
  ASSERT_TRUE(link);
  tapId("buttonTwitter");
  EXPECT_EQ(takeAlert().substr(0, L("RegisterDone").size()), L("RegisterDone"));
  EXPECT_FALSE(settings->presentedViewController());  // one attempt, then closed
  EXPECT_FALSE(backend->currentUser());

  // A new installation: no record on the device.
  std::filesystem::remove(UserDataManager::infoFilePath());
  UserDataManager::resetInstance();
  ASSERT_FALSE(UserDataManager::Instance()->isCreatedUser());
  app->window->setRootViewController(
      platform::Storyboard::named("Main_iPhone")
          ->instantiateViewControllerWithIdentifier("SceneTutorial"));
  settle();
  toSceneFirst();
  tapId("firstLogIn");
  auto login = FindScreen<SceneSNSLogIn>(app);
  ASSERT_TRUE(login);

  // Refused by the user: the screen stays, its indicator stopped.
  backend->setLoginOutcome(LoginProvider::Facebook,
                           LoginOutcome::failure(platform::BackendError::text(3, "refused")));
  tapId("facebookButton");
  EXPECT_EQ(takeAlert(), L("LoginError") + "|refused");
  EXPECT_TRUE(login->gi->isHidden());
  EXPECT_EQ(FindScreen<SceneSNSLogIn>(app), login);

  tapId("twitterButton");
  EXPECT_TRUE(rootIs("SceneHome")) << takeAlert();
  // A returning user's home loads around the device.
  auto home = FindScreen<SceneHome>(app);
  ASSERT_TRUE(home);
  EXPECT_FALSE(home->isFirstTime);
  EXPECT_EQ(UserDataManager::Instance()->getUserID(), id);
  EXPECT_TRUE(UserDataManager::Instance()->isCreatedUser());
}

// The service refused the stored account's login and the person goes on as another account, a
// new one or one linked to Facebook before: the refused account's activities are not theirs.
TEST_P(AccountScreens, GoingOnAsAnotherAccountAfterARefusalDropsTheActivitiesBefore) {
  auto backend = platform::MobileBackend::Instance();
  backend->setLoginOutcome(LoginProvider::Facebook,
                           LoginOutcome::user(std::string("obj-fb-") + GetParam(), false));
  createAccount("Hanako", false);
  ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
  const std::string hanako = UserDataManager::Instance()->getUserID().value_or("");
  openSettings();
  tapId("rowLink");
  tapId("facebookButton");
  ASSERT_EQ(takeAlert().substr(0, L("RegisterDone").size()), L("RegisterDone"));

  for (const char* choice : {"FirstCreateAccount", "LoginTitle"}) {
    SCOPED_TRACE(choice);
    // Another installation, where Taro had an activity stored.
    std::filesystem::remove(UserDataManager::infoFilePath());
    UserDataManager::resetInstance();
    app->window->setRootViewController(
        platform::Storyboard::named("Main_iPhone")
            ->instantiateViewControllerWithIdentifier("SceneTutorial"));
    settle();
    createAccount("Taro", false);
    ASSERT_TRUE(rootIs("SceneHome")) << takeAlert();
    ActivityManager::Instance()->addData({ActivityData::makeActivityDataFromDic(
        {{"id", 9002},
         {"type", "Follow"},
         {"path", "/users/someone.json"},
         {"created", "2026-01-01T00:00:00.000Z"},
         {"from_user", {{"id", "someone"}, {"name", "Sakura"}}}})});
    ASSERT_EQ(ActivityManager::Instance()->getActivityCount(), 1);

    AccountOffer::Instance()->offerAfterRefusal();
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->pressButtonWithTitle(L(choice)));
    settle();
    if (choice == std::string("LoginTitle")) {
      tapId("facebookButton");
      waitFor([&] { return !FindScreen<SceneSNSLogIn>(app); });
      EXPECT_EQ(UserDataManager::Instance()->getUserID().value_or(""), hanako);
    } else {
      EXPECT_TRUE(FindScreen<SceneFirstAccount>(app));
      EXPECT_FALSE(UserDataManager::Instance()->isCreatedUser());
    }
    EXPECT_EQ(ActivityManager::Instance()->getActivityCount(), 0);
    if (platform::AlertView::topAlert()) ADD_FAILURE() << takeAlert();
    if (auto shownScreen = app->window->rootViewController()->presentedViewController())
      shownScreen->dismissViewController(false);
    settle();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountScreens, ::testing::Values("en", "ja"));

}  // namespace
