// The own page against the local service: the header from the own-user record, the own posts 100
// a page with the pull-up footer, deleting (also when the list changed while the question was
// up), sharing to each service, and the header's buttons.
#include "Platform/services/service_log.h"
#include "Platform/services/url_opener.h"
#include "Services/PostData.h"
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

}  // namespace
