// The home screen against the local service: a signed-in launch around the seeded posts, playing
// them one by one or all in order with the author's card, reloading around the device or the map's
// centre, the activity badge, the tips, and the post button without a position.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/View/UIInstantProfileView.h"
#include "Interface/View/UITablePostData.h"
#include "Interface/View/UIToggleButton.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Location/CustomAnnotation.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/services/ad_network.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/readymade_badge.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Services/ActivityData.h"
#include "Services/Coord2D.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Voice/AudioManager.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/PlayerBarParts.h"
#include "Voice/VoiceManager.h"
#include "home_fixture.h"

using home_test::kSeed;
using home_test::kSeededPosts;

namespace {

// HomeScreen's helpers read the home screen's posts, pins, selection, card and tip. shown, from
// the base fixture, is compared against title|message alert strings.
class HomeScreen : public home_test::SeededServiceTest {
 protected:
  // arrayPostData must already be set; a failed first load leaves it null.
  const JSONDelegate::PostArray& posts(const std::shared_ptr<SceneHome>& home) {
    return *home->currentSectionObject->arrayPostData;
  }
  // pin returns the view of the first CustomAnnotation with that row, or null if no pin has that
  // row.
  std::shared_ptr<platform::AnnotationView> pin(const std::shared_ptr<SceneHome>& home, int row) {
    for (const auto& a : home->mapView->map->annotations()) {
      auto c = std::dynamic_pointer_cast<CustomAnnotation>(a);
      if (c && c->row == row) return home->mapView->map->viewForAnnotation(c.get());
    }
    return nullptr;
  }
  // The row of the pin the map shows selected, or -1.
  int selectedRow(const std::shared_ptr<SceneHome>& home) {
    auto sel = home->mapView->map->selectedAnnotations();
    if (sel.empty()) return -1;
    auto c = std::dynamic_pointer_cast<CustomAnnotation>(sel.front());
    return c ? c->row : -1;
  }
  // The wanted post is captured before waiting, and the card matches only when it holds that same
  // object.
  void waitCardShows(const std::shared_ptr<SceneHome>& home, std::size_t row) {
    auto want = posts(home)[row];
    waitFor([&] { return home->viewProfile->postData == want; });
  }
  // The device's location services switched on or off, and the app's use of them answered.
  static void setLocation(bool enabled, platform::AuthorizationStatus authorization) {
    platform::DeviceLocationConfig device;
    device.servicesEnabled = enabled;
    device.authorization = authorization;
    platform::LocationManager::setDeviceConfig(device);
  }
  // shownTip returns null when no view has the home.tip id or that view is not a PopTipView.
  std::shared_ptr<platform::PopTipView> shownTip() {
    auto v = driver.findById("home.tip");
    return std::dynamic_pointer_cast<platform::PopTipView>(v);
  }
};

TEST_F(HomeScreen, SignedInLaunchShowsTheSeededPostsAroundTheDevice) {
  signIn("walker");
  auto home = launch();
  ASSERT_TRUE(home) << "the signed-in launch does not land on the home screen";
  EXPECT_EQ(Scene::topViewController(), home);

  ASSERT_TRUE(home->currentSectionObject->arrayPostData);
  // All 12 seeded posts load, and each one gets a pin and a voice item.
  ASSERT_EQ(posts(home).size(), kSeededPosts);
  EXPECT_EQ(home->mapView->map->annotations().size(), kSeededPosts);
  EXPECT_EQ(VoiceManager::Instance()->count(), kSeededPosts);
  for (const auto& p : posts(home)) {
    // Each post must lie within 0.00125 degrees of the seed point in each direction.
    EXPECT_NEAR(p->coord->latitude(), kSeed.latitude, 0.001 + 0.00025);
    EXPECT_NEAR(p->coord->longitude(), kSeed.longitude, 0.001 + 0.00025);
  }
  // The map fits the posts around the device; nothing spins and no card shows yet.
  EXPECT_NEAR(home->mapView->map->region().center.latitude, kSeed.latitude, 0.002);
  EXPECT_NEAR(home->mapView->map->region().center.longitude, kSeed.longitude, 0.002);
  EXPECT_TRUE(home->indicator->isHidden());
  EXPECT_TRUE(home->viewProfile->isHidden());
  EXPECT_FALSE(shownTip());
  // Bar: own page, activities, post and search; the logo as the title.
  for (const char* id : {"home.myPage", "home.activity", "home.post", "home.search", "home.playAll",
                         "home.center", "home.logo"})
    EXPECT_TRUE(driver.findById(id)) << id << "\n" << driver.describeTree();
}

TEST_F(HomeScreen, PlayAllPlaysInOrderAndTheCardFollowsThePlayingAuthor) {
  signIn("listener");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  ASSERT_TRUE(driver.tap(driver.findById("home.playAll"), &error)) << error;
  EXPECT_TRUE(home->buttonAllPlay->isSelected());
  // Rows 0, 1 and 2 in turn: the card, the selected pin, the current item and the shown name all
  // follow the post that is playing.
  for (std::size_t row : {0u, 1u, 2u}) {
    waitCardShows(home, row);
    EXPECT_EQ(selectedRow(home), static_cast<int>(row));
    EXPECT_EQ(VoiceManager::Instance()->player()->currentItem(),
              VoiceManager::Instance()->itemAt(static_cast<int>(row)));
    EXPECT_EQ(home->viewProfile->labelName->text(), posts(home)[row]->name.value_or(""));
    EXPECT_FALSE(home->viewProfile->isHidden());
    EXPECT_TRUE(VoiceManager::Instance()->isContinuous());
  }
  // The toggle again stops it.
  ASSERT_TRUE(driver.tap(home->buttonAllPlay, &error)) << error;
  EXPECT_FALSE(home->buttonAllPlay->isSelected());
  EXPECT_FALSE(VoiceManager::Instance()->isContinuous());
}

TEST_F(HomeScreen, TappingAPinStopsPlayAllAndPlaysThatPost) {
  signIn("tapper");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  ASSERT_TRUE(driver.tap(home->buttonAllPlay, &error)) << error;
  waitCardShows(home, 0);

  auto target = pin(home, 7);
  ASSERT_TRUE(target);
  // Tapping pin 7 turns play-all and its toggle off before that post plays alone.
  ASSERT_TRUE(driver.tap(target, &error)) << error;
  EXPECT_FALSE(home->buttonAllPlay->isSelected());
  EXPECT_FALSE(VoiceManager::Instance()->isContinuous());
  waitCardShows(home, 7);
  EXPECT_EQ(VoiceManager::Instance()->player()->currentItem(), VoiceManager::Instance()->itemAt(7));
  // The single play ends by itself and the pin is let go; play-all does not resume.
  waitFor([&] { return selectedRow(home) == -1; });
  EXPECT_EQ(home->viewProfile->postData, posts(home)[7]);
}

TEST_F(HomeScreen, MapSearchLoadsAroundTheCentreAndTheCentreButtonRefits) {
  signIn("explorer");
  auto home = launch();
  ASSERT_TRUE(home);
  // Somewhere without posts.
  home->mapView->map->setRegion({{kSeed.latitude + 1, kSeed.longitude + 1}, {0.01, 0.01}}, false);
  std::string error;
  ASSERT_TRUE(driver.tap(driver.findById("home.search"), &error)) << error;
  EXPECT_TRUE(home->reloading);
  waitLoaded(home);
  EXPECT_TRUE(posts(home).empty());
  EXPECT_TRUE(home->mapView->map->annotations().empty());
  EXPECT_EQ(VoiceManager::Instance()->count(), 0u);
  // The centre search keeps the map where it was and does not refit to the device.
  EXPECT_NEAR(home->mapView->map->region().center.latitude, kSeed.latitude + 1, 1e-6);
  EXPECT_FALSE(shownTip()) << "a map-centre search shows no tip";

  ASSERT_TRUE(driver.tap(home->buttonCenter, &error)) << error;
  // A second press while the load runs (the busy overlay keeps fingers off it) starts no second
  // load.
  EXPECT_FALSE(driver.tap(home->buttonCenter));
  auto loading = home->currentSectionObject;
  // onAfter and onMapSearch are called directly. Since currentSectionObject stays the same object,
  // neither call started a second load.
  home->onAfter();
  home->onMapSearch();
  EXPECT_EQ(home->currentSectionObject, loading);
  waitLoaded(home);
  // The centre button loads around the device again and refits the map to the seed.
  EXPECT_EQ(posts(home).size(), kSeededPosts);
  EXPECT_NEAR(home->mapView->map->region().center.latitude, kSeed.latitude, 0.002);
}

TEST_F(HomeScreen, AFailedReloadKeepsThePinsAndSaysWhy) {
  signIn("offline");
  auto home = launch();
  ASSERT_TRUE(home);
  ASSERT_EQ(posts(home).size(), kSeededPosts);
  // A copy of the loaded posts and the first voice item, to check that failed reloads replace
  // nothing.
  const auto shownPosts = posts(home);
  const auto firstItem = VoiceManager::Instance()->itemAt(0);
  struct Case {
    const char* name;
    platform::FakeReply reply;
    std::string alert;
  };
  // There are two failure kinds, each tried with both reload buttons, for four runs. A refused
  // connection is told with the system's message; a 500 reply is told with the InvalidRequest
  // text.
  const Case cases[] = {
      {"service down", platform::FakeReply::Failure(platform::kURLErrorCannotConnectToHost),
       "Error|Could not connect to the server."},
      {"service error", platform::FakeReply::Text(500, "{\"success\": false}"),
       "error|" + platform::LocalizedString("InvalidRequest")},
  };
  // The transport is installed after launch, so the first load reached the seeded service.
  auto transport = platform::FakeTransport::Install();
  for (const auto& c : cases)
    for (const char* reload : {"home.search", "home.center"}) {
      SCOPED_TRACE(std::string(c.name) + " " + reload);
      // Every request in this run gets this case's reply.
      transport->setResponder([&](const platform::URLRequest&) { return c.reply; });
      shown.clear();
      std::string error;
      ASSERT_TRUE(driver.tap(driver.findById(reload), &error)) << error;
      waitLoaded(home);
      // Exactly one alert is expected for each failed reload.
      EXPECT_EQ(shown, std::vector<std::string>{c.alert});
      EXPECT_TRUE(posts(home) == shownPosts) << "the posts shown before stay";
      EXPECT_EQ(home->mapView->map->annotations().size(), kSeededPosts);
      EXPECT_EQ(VoiceManager::Instance()->count(), kSeededPosts);
      EXPECT_EQ(VoiceManager::Instance()->itemAt(0), firstItem);
      EXPECT_TRUE(home->indicator->isHidden());
      EXPECT_FALSE(shownTip());
      while (platform::AlertView::topAlert()) ASSERT_TRUE(driver.press("OK", &error)) << error;
    }
  // Clearing the transport stops the failing replies from reaching later tests.
  platform::SetTransport(nullptr);
}

TEST_F(HomeScreen, ReloadingWhilePlayAllRunsSwitchesTheToggleOff) {
  signIn("reloader");
  auto home = launch();
  ASSERT_TRUE(home);
  for (const char* reload : {"home.search", "home.center"}) {
    SCOPED_TRACE(reload);
    std::string error;
    ASSERT_TRUE(driver.tap(home->buttonAllPlay, &error)) << error;
    waitCardShows(home, 0);
    ASSERT_TRUE(home->buttonAllPlay->isSelected());
    ASSERT_TRUE(driver.tap(driver.findById(reload), &error)) << error;
    // Play-all switches off at the tap itself, before the reload answers, and stays off after it
    // lands.
    EXPECT_FALSE(VoiceManager::Instance()->isContinuous());
    EXPECT_FALSE(home->buttonAllPlay->isSelected());
    waitLoaded(home);
    EXPECT_FALSE(home->buttonAllPlay->isSelected());
  }
}

TEST_F(HomeScreen, TheCardShowsPlayOnceThePlayerWasStoppedAndPlaysAgainFromIt) {
  signIn("wanderer");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  ASSERT_TRUE(driver.tap(home->buttonAllPlay, &error)) << error;
  waitCardShows(home, 0);
  platform::RunLoop::main().runFor(1);
  auto card = home->viewProfile->player;
  auto player = VoiceManager::Instance()->player();
  // Status 1 is playing and status 0 is stopped, as the card reports.
  ASSERT_EQ(card->status(), 1);
  ASSERT_GT(player->rate(), 0);

  // The own page stops the home player; coming back, the card shows what plays: nothing.
  ASSERT_TRUE(driver.tap(driver.findById("home.myPage"), &error)) << error;
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(player->rate(), 0);
  home->navigationController()->popViewController(false);
  platform::RunLoop::main().runFor(1);
  EXPECT_FALSE(home->buttonAllPlay->isSelected());
  EXPECT_EQ(card->status(), 0);
  EXPECT_EQ(card->buttonPlayStop.lock()->currentTitle(), player_bar::GlyphForStatus(0));
  EXPECT_FLOAT_EQ(card->sliderProgress.lock()->value(), 0);

  // Its button plays the post from the start again, and the card stays.
  ASSERT_TRUE(driver.tap(card->buttonPlayStop.lock(), &error)) << error;
  EXPECT_EQ(card->status(), 1);
  EXPECT_GT(player->rate(), 0);
  EXPECT_EQ(player->currentItem(), VoiceManager::Instance()->itemAt(0));
  platform::RunLoop::main().runFor(0.5);
  EXPECT_GT(player->currentTime(), 0);
  EXPECT_FALSE(home->viewProfile->isHidden());
  EXPECT_GT(home->viewProfile->alpha(), 0);
}

TEST_F(HomeScreen, APostsDetailOverThePlayingMapPlaysAloneAndSwitchesPlayAllOff) {
  // The activities leave play-all running; a post opened from there plays its own voice.
  signIn("overlapper");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  ASSERT_TRUE(driver.tap(home->buttonAllPlay, &error)) << error;
  waitCardShows(home, 0);
  auto mapPlayer = VoiceManager::Instance()->player();
  ASSERT_GT(mapPlayer->rate(), 0);

  auto detail = std::make_shared<ScenePostDetail>();
  detail->setPostData(posts(home)[1]);
  home->navigationController()->pushViewController(detail, false);
  waitFor([&] { return detail->tableView && detail->tableView->audioManager->count() > 0; });
  auto list = detail->tableView->audioManager;
  // Playing the detail's list stops the map player and ends play-all. After three more seconds the
  // map has still not resumed.
  detail->tableView->allPlay();
  EXPECT_GT(list->player()->rate(), 0);
  EXPECT_EQ(mapPlayer->rate(), 0) << "two voices at once";
  EXPECT_FALSE(VoiceManager::Instance()->isContinuous());
  platform::RunLoop::main().runFor(3);
  EXPECT_EQ(mapPlayer->rate(), 0) << "play-all went on under the post";

  // Back on the map: play-all is off, and its toggle and the card say so.
  home->navigationController()->popViewController(false);
  platform::RunLoop::main().runFor(0.5);
  EXPECT_FALSE(home->buttonAllPlay->isSelected());
  EXPECT_EQ(selectedRow(home), -1);
  EXPECT_EQ(home->viewProfile->player->status(), 0);

  // And the map's voice in turn ends a list's voice left playing.
  auto other = std::make_shared<AudioManager>();
  other->clear();
  other->setItemURLAt_stringURL(0, posts(home)[2]->soundURL);
  other->playAtIndex(0);
  ASSERT_GT(other->player()->rate(), 0);
  VoiceManager::Instance()->playAtIndex(3);
  EXPECT_EQ(other->player()->rate(), 0);
  EXPECT_GT(mapPlayer->rate(), 0);
}

TEST_F(HomeScreen, LikingAPostOverThePlayingMapSilencesItsPlayAll) {
  signIn("measurer");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  ASSERT_TRUE(driver.tap(home->buttonAllPlay, &error)) << error;
  waitCardShows(home, 0);
  auto detail = std::make_shared<ScenePostDetail>();
  detail->setPostData(posts(home)[1]);
  home->navigationController()->pushViewController(detail, false);
  waitFor([&] { return detail->tableView && detail->tableView->audioManager->count() > 0; });
  ASSERT_GT(VoiceManager::Instance()->player()->rate(), 0);

  // notifyDoLike alone silences the map and switches play-all and its toggle off, with no like
  // screen involved.
  detail->tableView->notifyDoLike();
  EXPECT_EQ(VoiceManager::Instance()->player()->rate(), 0) << "a voice under the measure";
  EXPECT_FALSE(VoiceManager::Instance()->isContinuous());
  EXPECT_FALSE(home->buttonAllPlay->isSelected());
}

TEST_F(HomeScreen, BadgeShowsTheUnreadCountAndHidesBelowOne) {
  signIn("popular");
  std::vector<std::shared_ptr<ActivityData>> rows;
  // Three unread Like activities are added before launch, so the first badge reads 3.
  for (int i = 0; i < 3; ++i) {
    rows.push_back(ActivityData::makeActivityDataFromDic(
        {{"id", "act-" + std::to_string(i)}, {"type", "Like"}, {"from_user_id", "x"}}));
  }
  ActivityManager::Instance()->addData(rows);
  auto home = launch();
  ASSERT_TRUE(home);
  auto badge = home->badgeView;
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->badgeText(), "3");
  EXPECT_FALSE(badge->isHidden());
  // The badge sits at x = 30 and takes no touches.
  EXPECT_EQ(badge->frame().x(), 30);
  EXPECT_FALSE(badge->isUserInteractionEnabled());

  // Read elsewhere; the badge follows when the screen shows again.
  ActivityManager::Instance()->setIsReadAll();
  std::string error;
  ASSERT_TRUE(driver.tap(driver.findById("home.activity"), &error)) << error;
  auto nav = home->navigationController();
  EXPECT_NE(nav->topViewController(), home);
  nav->popViewController(false);
  EXPECT_TRUE(badge->isHidden());
}

TEST_F(HomeScreen, NoPostsAroundTheDeviceInvitesToPostOnce) {
  // The device stands at (10, 20), far from the seed, where the service returns no posts.
  standAt(platform::Coordinate{10, 20});
  signIn("pioneer");
  auto home = launch();
  ASSERT_TRUE(home);
  EXPECT_TRUE(posts(home).empty());
  auto tip = shownTip();
  ASSERT_TRUE(tip) << driver.describeTree();
  EXPECT_EQ(tip->message(), platform::LocalizedString("PleasePost"));
  // The tip shown is the same object the screen keeps as itemTips.
  EXPECT_EQ(home->itemTips, tip);
  // It goes by itself after 5 seconds.
  waitFor([&] { return !tip->isShown(); });
  EXPECT_FALSE(shownTip());
}

TEST_F(HomeScreen, WithoutAPositionTheEmptyMapSaysWhatStandsInTheWayNotToPost) {
  standAt(std::nullopt, /*enabled=*/false);
  signIn("nowhere");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  while (platform::AlertView::topAlert()) ASSERT_TRUE(driver.press("OK", &error)) << error;

  // The post button would refuse: the tip names why, at the button that loads around the device.
  const struct {
    const char* name;
    bool enabled;
    platform::AuthorizationStatus authorization;
    const char* message;
  } cases[] = {
      {"location services off", false, platform::AuthorizationStatus::Authorized,
       "NoHaveLocationInfo"},
      {"use refused", true, platform::AuthorizationStatus::Denied, "DeniedError"},
      {"no fix yet", true, platform::AuthorizationStatus::Authorized, "CantGetCoord"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setLocation(c.enabled, c.authorization);
    ASSERT_TRUE(driver.tap(home->buttonCenter, &error)) << error;
    waitLoaded(home);
    while (platform::AlertView::topAlert()) ASSERT_TRUE(driver.press("OK", &error)) << error;
    auto tip = shownTip();
    ASSERT_TRUE(tip) << driver.describeTree();
    EXPECT_EQ(tip->message(), platform::LocalizedString(c.message));
    EXPECT_EQ(home->itemTips, tip);
  }
}

TEST_F(HomeScreen, AFailedFirstLoadDoesNotInviteToPostAsIfNothingWereThere) {
  signIn("unreachable");
  // The service cannot be reached: the request says so, and the map stays empty without
  // claiming that there are no voices here.
  auto transport = platform::FakeTransport::Install();
  // Every request fails from launch on, so the first load never returns posts.
  transport->setResponder([](const platform::URLRequest&) {
    return platform::FakeReply::Failure(platform::kURLErrorCannotConnectToHost);
  });
  auto home = launch();
  ASSERT_TRUE(home);
  // A failed first load leaves arrayPostData null, not an empty list.
  EXPECT_FALSE(home->currentSectionObject->arrayPostData);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Error|Could not connect to the server."),
            shown.end())
      << "the failure was not told";
  // Half a second is allowed for any tip to appear before checking that the empty-place invitation
  // is absent.
  platform::RunLoop::main().runFor(0.5);
  auto tip = shownTip();
  EXPECT_FALSE(tip && tip->message() == platform::LocalizedString("PleasePost"))
      << "a failed load shows the tip of an empty place";
}

TEST_F(HomeScreen, FirstVisitPointsAtTheCentreButtonAndLoadsTheTutorialRegion) {
  signIn("newcomer");
  auto home = launch();
  ASSERT_TRUE(home);
  // A second SceneHome marked as a first visit replaces the root of the launched app.
  auto first = std::make_shared<SceneHome>();
  first->isFirstTime = true;
  delegate->window->setRootViewController(platform::NavigationController::withRoot(first));
  auto tip = shownTip();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->message(), platform::LocalizedString("TapToCurrentLocation"));
  EXPECT_TRUE(first->mapView->firstSpan());
  const auto centre = first->mapView->map->region().center;
  // The centre must differ from the seed, so the first visit did not load around the device.
  EXPECT_GT(
      std::abs(centre.latitude - kSeed.latitude) + std::abs(centre.longitude - kSeed.longitude),
      0.0)
      << "the first visit loads around the tutorial region, not the device";
  waitLoaded(first);
  // The map's centre stays where it started once the load lands.
  EXPECT_NEAR(first->mapView->map->region().center.latitude, centre.latitude, 1e-9);
}

TEST_F(HomeScreen, PostButtonRefusesWithoutAPositionSayingWhatStandsInTheWay) {
  standAt(std::nullopt, /*enabled=*/false);
  signIn("indoors");
  auto home = launch();
  ASSERT_TRUE(home);
  // Launch told the user that the location is off.
  EXPECT_EQ(shown.front(), platform::LocalizedString("ForeignError") + "|" +
                               platform::LocalizedString("NoHaveLocationInfo"));
  std::string error;
  while (platform::AlertView::topAlert()) ASSERT_TRUE(driver.press("OK", &error)) << error;

  // Waiting mends only a fix still to come; a setting in the way is named.
  const auto text = [](const std::string& title, const char* message) {
    return title + "|" + platform::LocalizedString(message);
  };
  const std::string unavailable = platform::LocalizedString("ForeignError");
  // Restricted use gets the same message as refused use. Only a missing fix is titled Error, since
  // waiting can still mend it.
  const struct {
    const char* name;
    bool enabled;
    platform::AuthorizationStatus authorization;
    std::string alert;
  } cases[] = {
      {"location services off", false, platform::AuthorizationStatus::Authorized,
       text(unavailable, "NoHaveLocationInfo")},
      {"use refused", true, platform::AuthorizationStatus::Denied,
       text(unavailable, "DeniedError")},
      {"use restricted", true, platform::AuthorizationStatus::Restricted,
       text(unavailable, "DeniedError")},
      {"no fix yet", true, platform::AuthorizationStatus::Authorized,
       text("Error", "CantGetCoord")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setLocation(c.enabled, c.authorization);
    shown.clear();
    ASSERT_TRUE(driver.tap(driver.findById("home.post"), &error)) << error;
    EXPECT_EQ(shown, std::vector<std::string>{c.alert});
    // No screen is presented: the post button refuses.
    EXPECT_FALSE(home->navigationController()->presentedViewController());
    ASSERT_TRUE(driver.press("OK", &error)) << error;
  }
}

TEST_F(HomeScreen, PostButtonOpensTheRecordScreenOnceAPositionIsKnown) {
  signIn("speaker");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string error;
  ASSERT_TRUE(driver.tap(driver.findById("home.post"), &error)) << error;
  auto presented = home->navigationController()->presentedViewController();
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->storyboardIdentifier(), "SceneVoiceRecord");
}

TEST_F(HomeScreen, DeferredPlayOfAPinChecksItsIndexWhenItRuns) {
  signIn("quick");
  auto home = launch();
  ASSERT_TRUE(home);
  // A play of the last row is requested and deferred, then an empty load lands before it runs.
  // After 0.2 seconds neither the card nor the indicator shows, so the deferred play found the row
  // gone.
  home->onAnnotationPushedNotUser(static_cast<int>(kSeededPosts) - 1);
  // A load lands before the deferred play runs, with fewer posts.
  home->responsePostData(JSONDelegate::PostArray{});
  platform::RunLoop::main().runFor(0.2);
  EXPECT_TRUE(home->viewProfile->isHidden());
  EXPECT_TRUE(home->indicator->isHidden());
}

TEST_F(HomeScreen, AdImageComesOnlyOverTheWebForJapaneseUsers) {
  signIn("shopper");
  auto home = launch();
  ASSERT_TRUE(home);
  std::string photo;
  // The last post with a thumbnail URL longer than one character supplies the ad's image URL.
  for (const auto& p : posts(home))
    if (p->thumbNailURL && p->thumbNailURL->size() > 1) photo = *p->thumbNailURL;
  ASSERT_FALSE(photo.empty());

  const struct {
    const char* language;
    std::string url;
    bool asked;
    bool shown;
  } cases[] = {
      {"ja", photo, true, true},
      {"ja", "file:///etc/hostname", true, false},
      {"en", photo, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.url);
    platform::DeviceOptions options;
    options.preferredLanguages = {c.language};
    platform::DeviceOptions::setCurrent(options);
    // The seeded thumbnails are 320 by 240 pixels: 160 by 120 points at scale 2.
    platform::AdNetwork::Instance()->setTriggerAnswer({0, c.url, 320, 240});
    // The service log is cleared for each case, so only this screen's ad calls count.
    platform::ServiceLog::Instance()->clear();
    auto screen = std::make_shared<SceneHome>();
    delegate->window->setRootViewController(platform::NavigationController::withRoot(screen));
    waitLoaded(screen);
    bool asked = false;
    for (const auto& call : platform::ServiceLog::Instance()->calls("ad"))
      asked = asked || call.call == "sendTrigger";
    EXPECT_EQ(asked, c.asked);
    if (c.shown) {
      waitFor([&] { return !screen->buttonAdImage->isHidden(); });
      const auto f = screen->buttonAdImage->frame();
      // The ad image is 160 by 120 points, with its bottom-right corner 12 points in from the
      // view's right and bottom edges.
      EXPECT_EQ(f.size, platform::Size(160, 120));
      EXPECT_EQ(f.x() + f.width(), screen->view()->bounds().width() - 12);
      EXPECT_EQ(f.y() + f.height(), screen->view()->bounds().height() - 12);
    } else {
      platform::RunLoop::main().runFor(0.5);
      EXPECT_TRUE(screen->buttonAdImage->isHidden());
    }
    // The top view controller is cleared before the next case builds its own screen.
    Scene::setTopViewController(nullptr);
  }
}

}  // namespace
