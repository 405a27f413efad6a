// Another user's page against the local service: the user first, then the first 100 posts; the
// follow button kept in step with the user's record; the signed-in user's own id; a user that
// cannot be fetched; and the height of a post row as its layout gives it.
#include "Interface/View/UIReportViolation.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "mypage_fixture.h"

namespace {

using mypage_test::L;

class Profile : public mypage_test::MyPageTest {
 protected:
  // `n` more posts by seeded user `k`.
  void addPostsOf(int k, int n) {
    std::string sql = "BEGIN;";
    for (int i = 0; i < n; ++i)
      sql +=
          "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
          "SELECT '" +
          seeded(k) + "', 'x', '', '', voice, '', lat, lng, " + std::to_string(1.0e9 + i) +
          " FROM posts ORDER BY id LIMIT 1;";
    exec(sql + "COMMIT;");
  }
  std::int64_t follows(const std::string& to) {
    return scalar("SELECT COUNT(*) FROM follows WHERE from_user_id = '" + me() +
                  "' AND to_user_id = '" + to + "'");
  }
};

TEST_F(Profile, PostRowsAreAsHighAsTheCellsLayoutMakesThem) {
  // The photo, the 9 points under it, the face and the standard 20 to the bottom edge.
  auto p = std::make_shared<SceneProfile>();
  EXPECT_EQ(p->postRowHeight(), 120 + 9 + 50 + 20);
  EXPECT_EQ(p->postRowHeight(), 199);
}

TEST_F(Profile, ShowsTheUserThenTheirPosts) {
  const std::string aoi = seeded(0);
  auto p = openProfile(aoi);
  // Loading: the busy overlay and an empty table.
  EXPECT_EQ(p->tableView()->numberOfSections(), 0);
  EXPECT_FALSE(p->getIndicator()->isHidden());
  settle(p);
  EXPECT_TRUE(p->getIndicator()->isHidden());
  EXPECT_EQ(p->navigationItem()->title(), std::optional<std::string>("Aoi"));
  auto h = header(p);
  ASSERT_TRUE(h);
  EXPECT_EQ(text(h->labelName), "Aoi");
  EXPECT_EQ(text(h->labelFollower), "3");  // Ren, Mika and Sora follow Aoi
  EXPECT_EQ(text(h->labelFollow), "1");
  EXPECT_EQ(h->labelProfile.lock()->text(), "Coffee, bells and morning walks.");
  EXPECT_NE(h->imageFace.lock()->stringLargeImageURL().value_or("").find("/icon/"),
            std::string::npos);
  EXPECT_TRUE(h->buttonSetting.lock()->isHidden());
  auto follow = h->buttonFollow.lock();
  EXPECT_FALSE(follow->isHidden());
  EXPECT_FALSE(follow->isSelected());
  EXPECT_EQ(follow->titleForState(platform::ControlStateNormal).value_or(""), L("DoFollow"));
  // The counts open nothing here.
  EXPECT_EQ(h->buttonToFollow.lock()->targetActionCount(), 0u);

  ASSERT_EQ(p->tableView()->numberOfSections(), 2);
  ASSERT_EQ(p->arrayPostData->size(), 3u);
  EXPECT_EQ(p->audioManager->count(), 3u);
  auto cell = postCell(p, 1, 2);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->soundIndex, 2);
  EXPECT_EQ(p->tableView()->rectForRowAtIndexPath({1, 2}).height(), 199);
  EXPECT_FALSE(cell->buttonViolation->isHidden());
  EXPECT_TRUE(cell->buttonDelete->isHidden());
  EXPECT_TRUE(cell->buttonShare->isHidden());
  // The author's name would open this page again: its tap is gone, each time the row is filled.
  EXPECT_TRUE(cell->labelName->gestureRecognizers().empty());
  p->tableView()->reloadData();
  p->tableView()->layoutIfNeeded();
  EXPECT_TRUE(postCell(p, 1, 2)->labelName->gestureRecognizers().empty());
  // The author's face opens another page of the same user.
  tapView(cell->imageFace);
  auto again = std::dynamic_pointer_cast<SceneProfile>(nav->topViewController());
  ASSERT_TRUE(again);
  EXPECT_NE(again, p);
  EXPECT_EQ(again->userID(), aoi);
  settle(again);
  nav->popViewController(false);
  // Each appearance reports the page's analytics name; the user is asked for once.
  auto views = analytics("sendAppView");
  EXPECT_EQ(std::count(views.begin(), views.end(), "ScneProfile"), 3);
  EXPECT_EQ(transport->count("GET /users/" + aoi), 2u);
}

TEST_F(Profile, FollowAndUnfollowKeepTheUsersState) {
  const std::string ren = seeded(1);
  auto p = openProfile(ren);
  settle(p);
  auto follow = header(p)->buttonFollow.lock();
  ASSERT_TRUE(follow);
  ASSERT_FALSE(follow->isSelected());
  const std::string followersBefore = text(header(p)->labelFollower);
  for (bool following : {true, false}) {
    SCOPED_TRACE(following ? "follow" : "unfollow");
    tapView(follow);
    waitFor([&] { return !follow->isBusy(); });
    EXPECT_EQ(follows(ren), following ? 1 : 0);
    EXPECT_EQ(follow->isSelected(), following);
    // The follower count moves with the button, to what the service now counts.
    const std::string followers =
        std::to_string(scalar("SELECT COUNT(*) FROM follows WHERE to_user_id = '" + ren + "'"));
    EXPECT_EQ(text(header(p)->labelFollower), followers);
    EXPECT_EQ(followers == followersBefore, !following);
    // The state is the user's: a header filled again from the same record shows it.
    EXPECT_EQ(p->userData->isFollow, following);
    p->viewProfileTopCell->setUserData(p->userData, false);
    EXPECT_EQ(follow->isSelected(), following);
    // A new page of the user shows what the service now holds.
    auto other = openProfile(ren);
    settle(other);
    EXPECT_EQ(header(other)->buttonFollow.lock()->isSelected(), following);
    EXPECT_EQ(text(header(other)->labelFollower), followers);
    nav->popViewController(false);
  }
}

TEST_F(Profile, AFollowOnANewerPageOfTheUserShowsOnTheOlderOne) {
  // The user's page, then (through a post's author, say) another page of the same user over it.
  const std::string ren = seeded(1);
  auto below = openProfile(ren);
  settle(below);
  const int followers = std::stoi(text(header(below)->labelFollower));
  for (bool following : {true, false}) {
    SCOPED_TRACE(following ? "follow" : "unfollow");
    auto above = openProfile(ren);
    settle(above);
    auto follow = header(above)->buttonFollow.lock();
    ASSERT_TRUE(follow);
    tapView(follow);
    waitFor([&] { return !follow->isBusy(); });
    ASSERT_EQ(follows(ren), following ? 1 : 0);
    nav->popViewController(false);
    app->window->layoutIfNeeded();
    auto h = header(below);
    EXPECT_EQ(h->buttonFollow.lock()->isSelected(), following);
    EXPECT_EQ(text(h->labelFollower), std::to_string(followers + (following ? 1 : 0)));
    EXPECT_EQ(below->userData->isFollow, following);
  }
}

TEST_F(Profile, AtMostTheFirstHundredPostsAndNoPaging) {
  addPostsOf(3, 105);
  auto p = openProfile(seeded(3));
  settle(p);
  EXPECT_EQ(p->arrayPostData->size(), 100u);
  EXPECT_FALSE(p->refreshHeaderView());
  EXPECT_FALSE(p->refreshFooterView());
  EXPECT_EQ(transport->count("GET /posts.json"), 1u);
}

TEST_F(Profile, TheSignedInUsersOwnPage) {
  addMyPosts(2);
  auto p = openProfile(me());
  settle(p);
  auto h = header(p);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->buttonFollow.lock()->isHidden());
  EXPECT_TRUE(h->buttonSetting.lock()->isHidden());
  ASSERT_EQ(p->arrayPostData->size(), 2u);
  EXPECT_TRUE(postCell(p, 1, 0)->buttonViolation->isHidden());
}

TEST_F(Profile, AUserThatCannotBeFetchedClosesThePage) {
  struct Case {
    const char* name;
    bool serviceDown;
  };
  for (const Case& c : {Case{"unknown user", false}, Case{"no connection", true}}) {
    SCOPED_TRACE(c.name);
    shown.clear();
    if (c.serviceDown) service->stop();
    auto p = openProfile("nobody-" + std::string(c.serviceDown ? "a" : "b"));
    waitFor([&] { return nav->topViewController() != p; });
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ERROR|" + L("FailedGetUserMessage")),
              shown.end());
    EXPECT_TRUE(p->getIndicator()->isHidden());
    EXPECT_EQ(nav->topViewController(), root);
    while (auto a = platform::AlertView::topAlert()) a->press(0);
    if (c.serviceDown) {
      ASSERT_TRUE(service->restart());
    }
  }
}

}  // namespace
