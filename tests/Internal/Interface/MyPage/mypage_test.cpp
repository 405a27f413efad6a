// The own page against the local service: the header from the own-user record, the own posts 100
// a page with the pull-up footer, deleting (also when the list changed while the question was
// up), sharing to each service, and the header's buttons.
#include "Platform/base/format.h"
#include "Platform/services/service_log.h"
#include "Platform/services/url_opener.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Voice/MiniVoicePlayerArray.h"
#include "mypage_fixture.h"

namespace {

using mypage_test::L;

class MyPage : public mypage_test::MyPageTest {
 protected:
  // The signed-in user's profile on the service (which the page's profile refresh brings into
  // the own-user record): Mika's face, a profile text, two followers and three followed.
  void fillProfile() {
    exec(
        "UPDATE users SET description = 'I collect the sounds of the city.', image = (SELECT "
        "image FROM users WHERE name = 'Mika') WHERE id = '" +
        me() + "'");
    for (int k = 0; k < 3; ++k)
      exec("INSERT INTO follows (from_user_id, to_user_id, created) VALUES ('" + me() + "', '" +
           seeded(k) + "', 1)");
    for (int k = 0; k < 2; ++k)
      exec("INSERT INTO follows (from_user_id, to_user_id, created) VALUES ('" + seeded(k) +
           "', '" + me() + "', 1)");
    UserDataManager::Instance()->updateMyProfileAsync();
    waitFor([] { return UserDataManager::Instance()->mineData()->userData->to_user_count == 2; });
  }
  std::string postId(const std::shared_ptr<PostData>& p) {
    return p && p->dataID ? json_helper::Text(*p->dataID).value_or("") : "";
  }
  // Pulls the list up past the end of its content and lets go, as a finger does.
  void pullUp(const std::shared_ptr<SceneMyPage>& p) {
    auto table = p->tableView();
    const double bottom = std::max(0.0, table->contentSize().height - table->frame().height());
    table->setContentOffset({0, bottom});
    std::string error;
    EXPECT_TRUE(driver->drag(table, {0, -200}, 10, &error)) << error;
  }
  std::size_t pageRequests() { return transport->count("GET /posts.json"); }
};

TEST_F(MyPage, ListsOwnPostsAHundredAPageUnderTheHeader) {
  fillProfile();
  const auto ids = addMyPosts(150);
  auto p = openMyPage();
  settle(p);
  EXPECT_EQ(p->navigationItem()->title(), std::optional<std::string>(L("MyPage")));

  // The header shows the own-user record.
  auto h = header(p);
  ASSERT_TRUE(h);
  EXPECT_EQ(text(h->labelFollower), "2");
  EXPECT_EQ(text(h->labelFollow), "3");
  EXPECT_EQ(text(h->labelName), UserDataManager::Instance()->mineData()->userData->name);
  EXPECT_EQ(h->labelProfile.lock()->text(), "I collect the sounds of the city.");
  EXPECT_LE(h->labelProfile.lock()->frame().width(), ProfileTopCell::kProfileWidth);
  auto face = h->imageFace.lock();
  EXPECT_NE(face->stringLargeImageURL().value_or("").find("/icon/"), std::string::npos);
  EXPECT_FALSE(h->buttonSetting.lock()->isHidden());
  EXPECT_TRUE(h->buttonFollow.lock()->isHidden());
  EXPECT_EQ(p->tableView()->rectForRowAtIndexPath({0, 0}).height(), h->height());

  // The first page: newest first, a footer because another page follows.
  EXPECT_EQ(pageSizes(*p), std::vector<int>({100}));
  EXPECT_EQ(postId((*p->arrayMyPost)[0][0]), std::to_string(ids[0]));
  EXPECT_EQ(p->tableView()->numberOfSections(), 2);
  EXPECT_TRUE(p->refreshFooterView());
  EXPECT_FALSE(p->refreshHeaderView());
  EXPECT_EQ(p->audioManager->count(), 100u);
  EXPECT_EQ(pageRequests(), 1u);

  // Pulling up past the footer loads the page after it; a second pull meanwhile asks nothing.
  pullUp(p);
  EXPECT_TRUE(p->reloading());
  p->beginToReloadData(1);
  settle(p);
  EXPECT_EQ(pageRequests(), 2u);
  EXPECT_EQ(transport->count("GET /posts.json"), 2u);
  EXPECT_EQ(pageSizes(*p), std::vector<int>({100, 50}));
  EXPECT_FALSE(p->refreshFooterView()) << "no page follows the last";
  EXPECT_EQ(p->audioManager->count(), 150u);
  auto cell = postCell(p, 2, 3);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->soundIndex, 103);
  EXPECT_EQ(cell->player->soundIndex(), 103);
  EXPECT_EQ(p->audioManager->getPlayerItem(103)->url(),
            (*p->arrayMyPost)[1][3]->soundURL.value_or("?"));
  EXPECT_FALSE(cell->buttonDelete->isHidden());
  EXPECT_FALSE(cell->buttonShare->isHidden());
  EXPECT_TRUE(cell->buttonViolation->isHidden());
  EXPECT_EQ(p->tableView()->rectForRowAtIndexPath({2, 3}).height(), 198);
}

TEST_F(MyPage, WithoutPostsOnlyTheHeaderShows) {
  auto p = openMyPage();
  settle(p);
  EXPECT_EQ(p->tableView()->numberOfSections(), 1);
  EXPECT_FALSE(p->refreshFooterView());
  EXPECT_EQ(p->audioManager->count(), 0u);
  // Nothing to pull: the list asks nothing more.
  p->beginToReloadData(0);
  EXPECT_EQ(pageRequests(), 1u);
}

TEST_F(MyPage, AFailedPageEndsTheLoadWithoutFooter) {
  addMyPosts(101);
  auto p = openMyPage();
  settle(p);
  ASSERT_TRUE(p->refreshFooterView());
  service->stop();
  p->beginToReloadData(1);
  waitFor([&] { return !p->reloading(); });
  EXPECT_FALSE(p->refreshFooterView());
  EXPECT_EQ(pageSizes(*p), std::vector<int>({100}));
  ASSERT_TRUE(service->restart());
}

TEST_F(MyPage, ComingBackRemakesTheHeaderFromTheRecord) {
  auto p = openMyPage();
  settle(p);
  auto before = header(p);
  ASSERT_TRUE(before);
  // The profile fetched at load time and an edit both land in the record.
  exec(
      "INSERT INTO follows (from_user_id, to_user_id, created) VALUES ((SELECT id FROM users "
      "ORDER BY created, name LIMIT 1), '" +
      me() + "', 1)");
  UserDataManager::Instance()->mineData()->userData->description = "edited";
  UserDataManager::Instance()->updateMyProfileAsync();
  waitFor([&] { return UserDataManager::Instance()->mineData()->userData->to_user_count == 1; });
  std::string error;
  ASSERT_TRUE(driver->tap(before->buttonSetting.lock(), &error)) << error;
  EXPECT_EQ(topScene(), "SceneSetting");
  nav->popViewController(false);
  auto after = header(p);
  ASSERT_TRUE(after);
  EXPECT_EQ(text(after->labelFollower), "1");
}

TEST_F(MyPage, FollowsMadeElsewhereCountOnReturn) {
  fillProfile();  // three followed: seeded users 0 to 2
  auto p = openMyPage();
  settle(p);
  ASSERT_EQ(text(header(p)->labelFollow), "3");
  struct Case {
    int user;
    const char* count;
  };
  for (const Case& c : {Case{0, "2"}, Case{3, "3"}}) {  // an unfollow, then a follow
    SCOPED_TRACE(c.user);
    auto profile = openProfile(seeded(c.user));
    settle(profile);
    auto h = header(profile);
    ASSERT_TRUE(h);
    auto follow = h->buttonFollow.lock();
    ASSERT_TRUE(follow);
    ASSERT_TRUE(tapView(follow));
    waitFor([&] { return !follow->isBusy(); });
    // The own record is fetched again; the page shows what the service counts.
    waitFor([&] {
      return UserDataManager::Instance()->mineData()->userData->from_user_count ==
             std::stoi(c.count);
    });
    nav->popViewController(false);
    app->window->layoutIfNeeded();
    EXPECT_EQ(text(header(p)->labelFollow), c.count);
  }
}

TEST_F(MyPage, DeletingAPostAfterYes) {
  const auto ids = addMyPosts(3);
  auto p = openMyPage();
  settle(p);
  auto last = (*p->arrayMyPost)[0][2];
  auto cell = postCell(p, 1, 1);
  ASSERT_TRUE(cell);

  // NO keeps everything.
  answerNextQuestion(L("NO"));
  tapView(cell->buttonDelete);
  EXPECT_EQ(transport->count("DELETE /posts/"), 0u);
  EXPECT_EQ(pageSizes(*p), std::vector<int>({3}));

  answerNextQuestion(L("YES"));
  tapView(cell->buttonDelete);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(ids[1])), 0);
  EXPECT_EQ(pageSizes(*p), std::vector<int>({2}));
  EXPECT_EQ((*p->arrayMyPost)[0][1], last);
  // The later post moves up one row and one player item, with its own voice.
  EXPECT_EQ(p->audioManager->count(), 2u);
  EXPECT_EQ(p->audioManager->getPlayerItem(1)->url(), last->soundURL.value_or("?"));
  auto moved = postCell(p, 1, 1);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->postData, last);
  EXPECT_EQ(moved->soundIndex, 1);
  EXPECT_TRUE(p->getIndicator()->isHidden());
}

TEST_F(MyPage, DeletingAPostGoneElsewhereRemovesItsRow) {
  // While the page is open the post goes: deleted on another device. A post the service still
  // holds but does not delete (now someone else's) keeps its row.
  struct Case {
    const char* name;
    const char* meanwhile;
    std::vector<int> pages;
  };
  for (const Case& c : {Case{"deleted elsewhere", "DELETE FROM posts WHERE id = ", {1}},
                        Case{"refused",
                             "UPDATE posts SET user_id = (SELECT id FROM users ORDER BY created "
                             "LIMIT 1) WHERE id = ",
                             {2}}}) {
    SCOPED_TRACE(c.name);
    const auto ids = addMyPosts(2);
    auto p = openMyPage();
    settle(p);
    auto kept = (*p->arrayMyPost)[0][1];
    exec(c.meanwhile + std::to_string(ids[0]));
    auto cell = postCell(p, 1, 0);
    ASSERT_TRUE(cell);
    answerNextQuestion(L("YES"));
    tapView(cell->buttonDelete);
    EXPECT_EQ(pageSizes(*p), c.pages);
    EXPECT_EQ(p->audioManager->count(), static_cast<std::size_t>(c.pages[0]));
    if (c.pages[0] == 1) {
      EXPECT_EQ((*p->arrayMyPost)[0][0], kept);
    }
    EXPECT_TRUE(p->getIndicator()->isHidden());
    exec("DELETE FROM posts WHERE id IN (" + std::to_string(ids[0]) + ", " +
         std::to_string(ids[1]) + ")");
    nav->popViewController(false);
  }
}

TEST_F(MyPage, DeletingTheLastPostOfAPageRemovesItsSection) {
  const auto ids = addMyPosts(101);
  auto p = openMyPage();
  settle(p);
  p->beginToReloadData(1);
  settle(p);
  ASSERT_EQ(pageSizes(*p), std::vector<int>({100, 1}));
  ASSERT_EQ(p->tableView()->numberOfSections(), 3);
  auto cell = postCell(p, 2, 0);
  ASSERT_TRUE(cell);
  answerNextQuestion(L("YES"));
  tapView(cell->buttonDelete);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(ids[100])), 0);
  EXPECT_EQ(pageSizes(*p), std::vector<int>({100}));
  EXPECT_EQ(p->tableView()->numberOfSections(), 2);
  EXPECT_EQ(p->audioManager->count(), 100u);
}

// The question runs the loop: the list may change before the answer. The post asked about is
// the one deleted, found where it is now; a post no longer listed is not deleted at all.
TEST_F(MyPage, TheAnswerDeletesThePostAskedAboutOrNothing) {
  struct Case {
    const char* name;
    int removedMeanwhile;  // row taken off the list while the question is up
    bool askedIsGone;
  };
  for (const Case& c : {Case{"an earlier row went", 0, false}, Case{"the post went", 1, true}}) {
    SCOPED_TRACE(c.name);
    auto ids = addMyPosts(3);
    auto p = openMyPage();
    settle(p);
    auto asked = (*p->arrayMyPost)[0][1];
    auto cell = postCell(p, 1, 1);
    ASSERT_TRUE(cell);
    const auto deletesBefore = transport->count("DELETE /posts/");
    answerNextQuestion(L("YES"), [&] {
      auto& page = (*p->arrayMyPost)[0];
      page.erase(page.begin() + c.removedMeanwhile);
      p->soundRefresh();
      p->tableView()->reloadData();
      p->tableView()->layoutIfNeeded();
    });
    tapView(cell->buttonDelete);
    if (c.askedIsGone) {
      EXPECT_EQ(transport->count("DELETE /posts/"), deletesBefore);
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(ids[1])), 1);
      EXPECT_EQ(pageSizes(*p), std::vector<int>({2}));
    } else {
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(ids[1])), 0);
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(ids[2])), 1);
      ASSERT_EQ(pageSizes(*p), std::vector<int>({1}));
      EXPECT_NE((*p->arrayMyPost)[0][0], asked);
    }
    exec("DELETE FROM posts WHERE user_id = '" + me() + "'");
    nav->popViewController(false);
  }
}

TEST_F(MyPage, SharingToEachService) {
  addMyPosts(1);
  auto p = openMyPage();
  settle(p);
  const std::string url = (*p->arrayMyPost)[0][0]->post_url.value_or("");
  ASSERT_FALSE(url.empty());
  const std::string message = platform::Fmt(L("ShareMessage"), "TAVRI", url);
  struct Case {
    const char* button;
    bool lineInstalled;
    const char* host;   // the request the share sends ("" none)
    const char* alert;  // the message shown afterwards ("" none)
    const char* event;  // the analytics event ("" none)
    bool opensLine;
  };
  const Case cases[] = {
      {"Facebook", true, "graph.facebook.com", "PostEndMessage", "Share/onFacebook/MyPage", false},
      {"Twitter", true, "api.twitter.com", "PostEndMessage", "Share/onTweet/MyPage", false},
      {"Line", true, "", "", "Share/onLine/MyPage", true},
      {"Line", false, "", "LINE is not installed.", "", false},
      {"Cancel", true, "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.lineInstalled ? "" : " (no LINE)"));
    if (!c.lineInstalled) {
      auto device = platform::DeviceOptions::fromJSONText(R"({"can_open_schemes": ["http"]})");
      ASSERT_TRUE(device);
      platform::DeviceOptions::setCurrent(*device);
    }
    shown.clear();
    const auto events = analytics("sendEvent").size();
    const auto opened = platform::URLOpener::Instance()->openedURLs().size();
    const std::size_t facebook = social->sentTo("graph.facebook.com");
    const std::size_t twitter = social->sentTo("api.twitter.com");
    auto cell = postCell(p, 1, 0);
    ASSERT_TRUE(cell);
    tapView(cell->buttonShare);
    auto sheet = platform::ActionSheet::topSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), std::optional<std::string>(L("Share")));
    EXPECT_EQ(sheet->buttonTitles(),
              (std::vector<std::string>{L("Facebook"), L("Twitter"), L("Line"), L("Cancel")}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    ASSERT_TRUE(sheet->pressButtonWithTitle(L(c.button)));
    // Nothing before the sheet has gone.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(social->sentTo("graph.facebook.com") + social->sentTo("api.twitter.com"),
              facebook + twitter);
    platform::RunLoop::main().runFor(0.5);
    if (std::string(c.host).size()) {
      waitFor([&] { return social->sentTo(c.host) > (c.host[0] == 'g' ? facebook : twitter); });
    }
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(social->sentTo("graph.facebook.com") - facebook,
              std::string(c.host) == "graph.facebook.com" ? 1u : 0u);
    EXPECT_EQ(social->sentTo("api.twitter.com") - twitter,
              std::string(c.host) == "api.twitter.com" ? 1u : 0u);
    if (*c.alert) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), "|" + L(c.alert)), shown.end());
    } else {
      EXPECT_TRUE(shown.empty()) << shown.front();
    }
    const auto eventsNow = analytics("sendEvent");
    if (*c.event) {
      ASSERT_EQ(eventsNow.size(), events + 1);
      EXPECT_EQ(eventsNow.back(), c.event);
    } else {
      EXPECT_EQ(eventsNow.size(), events);
    }
    const auto openedNow = platform::URLOpener::Instance()->openedURLs();
    EXPECT_EQ(openedNow.size(), opened + (c.opensLine ? 1 : 0));
    if (c.opensLine) {
      EXPECT_EQ(openedNow.back(), "line://msg/text/" + platform::URL::percentEncode(message));
    }
    while (auto a = platform::AlertView::topAlert()) a->press(0);
  }
}

TEST_F(MyPage, TheHeadersButtonsOpenTheListsAndTheSettings) {
  auto p = openMyPage();
  settle(p);
  auto h = header(p);
  ASSERT_TRUE(h);
  // The screen connects its buttons once however often the header is filled.
  p->tableView()->reloadData();
  p->tableView()->layoutIfNeeded();
  EXPECT_EQ(h->buttonToFollow.lock()->targetActionCount(), 1u);
  EXPECT_EQ(h->buttonSetting.lock()->targetActionCount(), 2u);  // the cell's own, the screen's
  struct Case {
    std::weak_ptr<platform::Button> button;
    const char* scene;
  };
  for (const Case& c :
       {Case{h->buttonToFollow, "FollowScene"}, Case{h->buttonFollower, "FollowerScene"},
        Case{h->buttonSetting, "SceneSetting"}}) {
    SCOPED_TRACE(c.scene);
    tapView(c.button.lock());
    EXPECT_EQ(topScene(), c.scene);
    nav->popViewController(false);
    ASSERT_EQ(nav->topViewController(), p);
  }
  // The analytics name of the screen, at each appearance.
  auto views = analytics("sendAppView");
  EXPECT_EQ(std::count(views.begin(), views.end(), "SceneMyPage"), 4);
}

// Leaving the page frees it and stops its voices.
TEST_F(MyPage, LeavingFreesThePage) {
  addMyPosts(2);
  auto p = openMyPage();
  settle(p);
  std::weak_ptr<SceneMyPage> weak = p;
  p.reset();
  nav->popViewController(false);
  platform::RunLoop::main().runFor(0.2);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
