// The settings rows and the Twitter friends list, on the manual clock with a recording transport.
#include "Platform/foundation/settings.h"

#include <gtest/gtest.h>

#include "Interface/Scene/SceneAccountEdit.h"
#include "Interface/Scene/SceneRegistration.h"
#include "Interface/Scene/SceneSetting.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Interface/Scene/SubTutorialSoundPlay.h"
#include "Interface/Scene/TwitterFriendList.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/image.h"
#include "Platform/services/device_accounts.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/readymade_web_browser.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/table_view.h"
#include "Services/NETBase.h"
#include "Services/TwitterAPI.h"
#include "screens_fixture.h"
#include "support/app_env.h"
#include "support/golden.h"

using accounts_test::FindScreen;
using testing_support::AppEnv;

namespace {

// Looks a key up in the application's localized strings, so each expectation follows whatever
// language the fixture was built with.
std::string L(const char* key) { return NETBase::Localized(key); }

// A settings screen as the first screen of a navigation controller that is the launched window's
// root, with a fake transport recording and answering requests. The language and the settings are
// set before the launch, so the application starts up with them.
struct Settings {
  explicit Settings(const std::string& language = "en") {
    accounts_test::SetLanguage(language);
    platform::Settings::setCurrent(*platform::Settings::fromJSONText(
        R"({"web_base_url": "https://www.tavri.test/", "app_store_url": "https://apps.tavri.test/app/id1",
            "api_base_url": "https://api.tavri.test", "twitter_api_host": "tw.test"})"));
    // Installed before the launch, so requests made while the screen first loads go to this
    // transport. The destructor clears it with SetTransport(nullptr).
    transport = platform::FakeTransport::Install();
    app = accounts_test::LaunchApp();
    settings = std::dynamic_pointer_cast<SceneSetting>(
        platform::Storyboard::named("Main_iPhone")
            ->instantiateViewControllerWithIdentifier("SceneSetting"));
    app->window->setRootViewController(std::make_shared<platform::NavigationController>(settings));
    // Advances the manual clock so the screen has appeared and its first work has run before any
    // test taps.
    env.runFor(0.1);
  }
  // Only clears the registries, transport and settings that the constructor set. The members are
  // destroyed after this body, in reverse order, so env goes last.
  ~Settings() {
    platform::ActionSheet::resetRegistry();
    platform::SetTransport(nullptr);
    platform::Settings::resetCurrent();
  }
  // Fails the test with the driver's error when the id is not found or cannot be tapped. It still
  // runs the clock 0.1 seconds so presentations and requests caused by the tap finish before the
  // caller checks, and it returns the result so callers can ASSERT on it.
  bool tap(const std::string& id) {
    std::string error;
    const bool ok = driver.tap(driver.findById(id), &error);
    EXPECT_TRUE(ok) << id << ": " << error;
    env.runFor(0.1);
    return ok;
  }
  // The device holds one Twitter account, alice's, and the Twitter client starts afresh.
  static void UseOneTwitterAccount() {
    std::string error;
    auto device = platform::DeviceOptions::fromJSONText(R"({"accounts": {"twitter": [
        {"identifier": "T-1", "username": "alice", "properties": {"user_id": "12"},
         "credentials": {"oauth_token": "tok", "oauth_token_secret": "sec"}}]}})",
                                                        &error);
    // An ASSERT inside this void helper returns only from the helper, so callers carry on even if
    // the JSON is refused.
    ASSERT_TRUE(device) << error;
    platform::DeviceOptions::setCurrent(*device);
    TwitterAPI::resetInstance();
  }
  // Returns an empty string when no web browser is among the navigation controller's screens. A
  // missing page then fails the comparison instead of dereferencing null.
  std::string presentedPage() {
    auto browser = FindScreen<platform::WebBrowserViewController>(settings->navigationController());
    return browser ? browser->url() : "";
  }

  AppEnv env;
  std::shared_ptr<platform::FakeTransport> transport;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<SceneSetting> settings;
  // Finds views by their identifiers and taps or selects them as a user would.
  platform::Driver driver;
};

}  // namespace

// Each web row must present a browser on its page. The App Store row instead hands the URL to the
// application with an itms-apps scheme, and the invite row raises an action sheet.
TEST(Settings, WebRowsOpenTheirPagesInTheBrowser) {
  Settings s;
  const std::pair<const char*, const char*> rows[] = {
      {"rowFaq", "https://www.tavri.test/faq"},
      {"rowAgreement", "https://www.tavri.test/rule"},
      {"rowPolicy", "https://www.tavri.test/policy"},
      {"rowNews", "https://www.tavri.test/news"},
      {"rowWebSite", "https://www.tavri.test"},
  };
  for (const auto& [row, url] : rows) {
    ASSERT_TRUE(s.tap(row));
    EXPECT_EQ(s.presentedPage(), url) << row;
    // Dismissed without animation so that the next tap reaches the settings rows rather than the
    // browser.
    s.settings->navigationController()->dismissViewController(false);
  }
  ASSERT_TRUE(s.tap("rowAppStore"));
  EXPECT_EQ(platform::Application::shared()->openedURLs().back(),
            "itms-apps://apps.tavri.test/app/id1");
  ASSERT_TRUE(s.tap("rowInvite"));
  auto sheet = platform::ActionSheet::topSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), L("Invite"));
}

// From the settings, the tutorial opens in mode 1 with four pages, and closing it leaves nothing
// presented over the settings.
TEST(Settings, TutorialFromTheSettingsClosesBackToThem) {
  Settings s;
  ASSERT_TRUE(s.tap("rowTutorial"));
  auto tutorial = FindScreen<SceneTutorial>(s.settings->navigationController());
  ASSERT_TRUE(tutorial);
  EXPECT_EQ(tutorial->mode, 1);
  EXPECT_EQ(tutorial->pageControl()->numberOfPages(), 4);
  ASSERT_TRUE(s.tap("closeTutorial"));
  EXPECT_FALSE(s.settings->navigationController()->presentedViewController());
  EXPECT_TRUE(s.settings->isVisible());
}

TEST(Settings, EditorThatCannotLoadTheProfileClosesAfterItsMessage) {
  Settings s;
  // Every request is refused, including the editor's profile request.
  s.transport->setResponder([](const platform::URLRequest&) -> std::optional<platform::FakeReply> {
    return platform::FakeReply::Text(200, R"({"success": false})");
  });
  ASSERT_TRUE(s.tap("rowEdit"));
  auto top = platform::AlertView::topAlert();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->title(), "ERROR");
  EXPECT_EQ(top->message(), L("FailedGetUserMessage"));
  // The editor has closed, leaving the settings on top of the stack.
  EXPECT_EQ(s.settings->navigationController()->topViewController(), s.settings);
  // Shown again the screen would not ask again: one request only.
  EXPECT_EQ(s.transport->requests().size(), 1u);
}

// With no Twitter account on the device, one tap of the Twitter button is enough to close the link
// screen.
TEST(Settings, LinkScreenClosesAfterOneAttemptEvenWhenItFails) {
  Settings s;
  ASSERT_TRUE(s.tap("rowLink"));
  ASSERT_TRUE(FindScreen<SceneRegistration>(s.settings->navigationController()));
  // No login is set up for Twitter on this device: the attempt fails and the screen closes.
  ASSERT_TRUE(s.tap("buttonTwitter"));
  EXPECT_FALSE(FindScreen<SceneRegistration>(s.settings->navigationController()));
}

// Three friends, each with a different picture case. Ann's picture is served, Ben's uses a file
// URL and must never be requested, and Cy's gets 404. Selecting a friend sends a direct message
// and confirms it with an alert.
TEST(TwitterFriends, ListsTheFriendsAndSendsTheFixedMessage) {
  Settings s;
  Settings::UseOneTwitterAccount();
  const auto png =
      platform::Image::withColor(platform::Color::rgb255(10, 200, 10), {48, 48})->pngData();
  s.transport->setResponder(
      [png](const platform::URLRequest& r) -> std::optional<platform::FakeReply> {
        if (r.url.find("friends/list") != std::string::npos)
          return platform::FakeReply::Text(200, R"({"users": [
          {"id_str": "11", "screen_name": "ann", "name": "Ann",
           "profile_image_url_https": "https://img.test/a.png"},
          {"id_str": "12", "screen_name": "ben", "name": "Ben",
           "profile_image_url_https": "file:///etc/passwd"},
          {"id_str": "13", "screen_name": "cy", "name": "Cy",
           "profile_image_url_https": "https://img.test/missing.png"}]})");
        // An exact match, so only Ann's picture is answered with image data.
        if (r.url == "https://img.test/a.png") {
          platform::FakeReply picture;
          picture.body = png;
          return picture;
        }
        if (r.url.find("direct_messages") != std::string::npos)
          return platform::FakeReply::Text(200, "{}");
        // Everything else fails, including Cy's picture.
        return platform::FakeReply::Text(404, "");
      });
  ASSERT_TRUE(s.tap("rowFriends"));
  auto list = FindScreen<TwitterFriendList>(s.settings->navigationController());
  ASSERT_TRUE(list);
  auto table = list->tableView();
  ASSERT_EQ(table->numberOfSections(), 1);
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  table->layoutIfNeeded();
  auto ann = table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0));
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->textLabel()->text(), "Ann");
  EXPECT_TRUE(ann->imageView()->image());
  // Only http and https pictures are fetched; a failed one leaves the row without a picture.
  auto ben = table->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0));
  EXPECT_FALSE(ben->imageView()->image());
  for (const auto& r : s.transport->requests()) EXPECT_EQ(r.url.find("file:"), std::string::npos);

  // Runs twice to show each selection sends its own message. The first button closes each alert
  // before the next selection.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(s.driver.selectRow(table, 0, 0));
    auto top = platform::AlertView::topAlert();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->title(), L("DoneSentDirectMessage"));
    top->pressButtonWithTitle(top->buttonTitles()[0]);
  }
  // Only direct-message requests are counted. Both must name Ann, the first row.
  int messages = 0;
  for (const auto& r : s.transport->requests()) {
    if (r.url.find("direct_messages") == std::string::npos) continue;
    ++messages;
    const std::string body(r.body.begin(), r.body.end());
    EXPECT_NE(body.find("screen_name=ann"), std::string::npos);
  }
  EXPECT_EQ(messages, 2);
}

// A slow picture host never holds the list still: the rows show while their pictures are on the
// way, each picture fills its row when it comes, and rows filled again take it from the cache.
TEST(TwitterFriends, PicturesArriveWithoutHoldingTheList) {
  // The rows must appear while every picture request is still unanswered. Answering one picture
  // must fill only its row, and a reload must take that picture from the cache.
  Settings s;
  Settings::UseOneTwitterAccount();
  s.transport->setResponder(
      [](const platform::URLRequest& r) -> std::optional<platform::FakeReply> {
        if (r.url.find("friends/list") != std::string::npos)
          return platform::FakeReply::Text(200, R"({"users": [
          {"id_str": "11", "screen_name": "ann", "name": "Ann",
           "profile_image_url_https": "https://img.test/a.png"},
          {"id_str": "12", "screen_name": "ben", "name": "Ben",
           "profile_image_url_https": "https://img.test/b.png"}]})");
        // Returning nothing leaves the request pending in the transport until respond is called
        // with its index.
        return std::nullopt;  // the pictures wait
      });
  ASSERT_TRUE(s.tap("rowFriends"));
  auto list = FindScreen<TwitterFriendList>(s.settings->navigationController());
  ASSERT_TRUE(list);
  auto table = list->tableView();
  table->layoutIfNeeded();
  ASSERT_EQ(table->numberOfRowsInSection(0), 2);
  auto ann = table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0));
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->textLabel()->text(), "Ann");
  EXPECT_FALSE(ann->imageView()->image());
  // Listed in the order the requests were made, so index 0 is Ann's picture.
  auto waiting = s.transport->pendingRequests();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].url, "https://img.test/a.png");

  platform::FakeReply picture;
  picture.body =
      platform::Image::withColor(platform::Color::rgb255(10, 200, 10), {48, 48})->pngData();
  // Answers Ann's request only. Ben's stays pending, so his row must still be empty.
  ASSERT_TRUE(s.transport->respond(0, picture));
  s.env.runFor(0.1);
  EXPECT_TRUE(ann->imageView()->image());
  auto ben = table->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0));
  EXPECT_FALSE(ben->imageView()->image());

  // Remembers the count before the reload, so the check below looks only at requests made after
  // it. None of those may fetch Ann's picture again.
  const auto asked = s.transport->requests().size();
  table->reloadData();
  table->layoutIfNeeded();
  s.env.runFor(0.1);
  ann = table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0));
  EXPECT_TRUE(ann->imageView()->image());
  for (std::size_t i = asked; i < s.transport->requests().size(); ++i)
    EXPECT_NE(s.transport->requests()[i].url, "https://img.test/a.png");
}

// An empty friends list must still give one section, with zero rows.
TEST(TwitterFriends, NobodyFollowedGivesAnEmptyTable) {
  Settings s;
  Settings::UseOneTwitterAccount();
  s.transport->setResponder([](const platform::URLRequest&) -> std::optional<platform::FakeReply> {
    return platform::FakeReply::Text(200, R"({"users": []})");
  });
  ASSERT_TRUE(s.tap("rowFriends"));
  auto list = FindScreen<TwitterFriendList>(s.settings->navigationController());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->tableView()->numberOfSections(), 1);
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
}

// Renders the settings screen in English and Japanese and compares each with its stored golden
// image, such as "settings_ja".
TEST(Settings, Goldens) {
  for (const std::string lang : {"en", "ja"}) {
    Settings s(lang);
    auto shot = platform::Renderer::renderScreen(*s.app->window);
    EXPECT_TRUE(testing_support::MatchesGolden(*shot, "settings_" + lang));
  }
}

TEST(AccountScreensLook, Goldens) {
  for (const std::string lang : {"en", "ja"}) {
    Settings s(lang);
    // Every request gets the same successful profile, so the edit screen opened below has data to
    // show.
    s.transport->setResponder(
        [](const platform::URLRequest&) -> std::optional<platform::FakeReply> {
          return platform::FakeReply::Text(200, R"({"success": true, "data": {"id": "u-1",
          "name": "Taro", "description": "Voices from the station.\nEvery morning.",
          "favorites_area": "Shibuya", "image": "", "thumb": ""}})");
        });
    auto board = platform::Storyboard::named("Main_iPhone");
    // Runs the clock so the new root can load, then compares the window with the golden named by
    // screen and language, such as "login_en".
    const auto shoot = [&](const std::string& name) {
      s.env.runFor(0.1);
      auto shot = platform::Renderer::renderScreen(*s.app->window);
      EXPECT_TRUE(testing_support::MatchesGolden(*shot, name + "_" + lang));
    };
    s.app->window->setRootViewController(
        board->instantiateViewControllerWithIdentifier("SceneFirstAccount"));
    shoot("account_create");
    // The login screen is shown inside a navigation controller, while the account-creation and
    // link screens are set as the root alone.
    s.app->window->setRootViewController(std::make_shared<platform::NavigationController>(
        board->instantiateViewControllerWithIdentifier("SceneSNSLogIn")));
    shoot("login");
    s.app->window->setRootViewController(
        board->instantiateViewControllerWithIdentifier("SceneRegistration"));
    shoot("link");
    auto settings = board->instantiateViewControllerWithIdentifier("SceneSetting");
    s.app->window->setRootViewController(
        std::make_shared<platform::NavigationController>(settings));
    // Opens the editor through the settings' own segue, as the row would, so it loads the profile
    // from the responder above.
    settings->performSegueWithIdentifier(SceneSetting::kSegueEdit);
    shoot("account_edit");
  }
}
