// The follow and follower lists against the local service: pages of 30 until a short one, the
// placeholder row (inviting on the follow list), pull-down refresh, rows opening the user's page,
// and the follow button: the state a press reaches is kept in the user, so reused rows show it
// and the next press sends the right request; a failed press ends the busy state.
#include <set>

#include "Interface/NibLayouts.h"
#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/ProfileTopCell.h"
#include "Interface/View/UIUserFaceView.h"
#include "Platform/services/analytics.h"
#include "Services/UIGrayActivityIndicator.h"
#include "follow_fixture.h"

namespace {

using follow_test::L;

class FollowLists : public follow_test::FollowTest {
 protected:
  std::string listPath(bool isFrom) {
    return std::string("GET /follows/") + (isFrom ? "from/" : "to/") + me() + ".json";
  }
  void waitIdle(const std::shared_ptr<UIFollowButton>& b) {
    waitFor([&] { return !b->isBusy(); });
  }
  bool overlayShown(const std::shared_ptr<UIFollowButton>& b) {
    return b->activityView() && !b->activityView()->isHidden();
  }
};

TEST_F(FollowLists, PagesOf30UntilAShortOne) {
  struct Case {
    bool follower;  // the follower list, else the follow list
    int users;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {false, 29, {29}}, {false, 30, {30}}, {false, 65, {30, 30, 5}}, {true, 31, {30, 1}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.users) + (c.follower ? " followers" : " follows"));
    signIn("pager-" + std::to_string(users_) + "-" + std::to_string(++n));
    auto ids = addUsers(c.users, "u");
    auto s = openListWith(ids, c.follower);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->indicator()->isHidden(), true);
    // Pull up while a footer offers the next page.
    ASSERT_TRUE(pullAllPages(s));
    EXPECT_FALSE(s->refreshFooterView());
    auto pages = pagesOf(s, c.follower);
    EXPECT_EQ(pageSizes(pages), c.pages);
    // Every user once, newest follow first, as the service lists them.
    EXPECT_EQ(listedIds(pages), ids);
    // One request a page, and one more when the last page was full.
    const auto asked = transport->seen(listPath(!c.follower));
    const std::size_t expected = c.pages.size() + (c.pages.back() == 30 ? 1 : 0);
    ASSERT_EQ(asked.size(), expected);
    for (std::size_t i = 0; i < asked.size(); ++i)
      EXPECT_EQ(asked[i], listPath(!c.follower) + "?page=" + std::to_string(i + 1) + "&limit=30");
    auto table = s->tableView();
    EXPECT_EQ(table->numberOfSections(), static_cast<int>(c.pages.size()));
    EXPECT_EQ(table->numberOfRowsInSection(0), c.pages[0]);

    // A user row: face, name and follow button from that user.
    auto row = cell(s, 0, 2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), c.follower ? "FollowerCell" : "FollowCell");
    auto face = std::dynamic_pointer_cast<UIUserFaceView>(row->viewWithTag(1));
    auto name = std::dynamic_pointer_cast<platform::Label>(row->viewWithTag(2));
    auto follow = button(row);
    ASSERT_TRUE(face && name && follow);
    EXPECT_EQ(face->userData(), (*pages)[0][2]);
    EXPECT_EQ(name->text(), "u " + std::to_string(3));
    EXPECT_EQ(follow->userData(), (*pages)[0][2]);
    // Whom the signed-in user follows shows "Following"; a follower not followed back "Follow".
    EXPECT_EQ(follow->isSelected(), !c.follower);
    EXPECT_EQ(follow->currentTitle(), L(c.follower ? "DoFollow" : "DoNotFollow"));
    nav->popViewController(false);
  }
}

TEST_F(FollowLists, FollowsMadeBetweenPagesListNobodyTwice) {
  // While the first page is on screen, others follow (or are followed) anew: they go to the head
  // of the service's list, so its next page starts with users already shown.
  struct Case {
    bool follower;
    int users;
    int arriving;
    std::vector<int> pages;
  };
  const Case cases[] = {{true, 31, 1, {30, 1}}, {false, 31, 1, {30, 1}}, {true, 60, 30, {30, 30}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.arriving) + " arriving, " +
                 (c.follower ? "followers" : "follows"));
    signIn("between-" + std::to_string(users_) + "-" + std::to_string(++n));
    auto ids = addUsers(c.users, "u");
    auto s = openListWith(ids, c.follower);
    ASSERT_TRUE(s);
    std::string sql = "BEGIN;";
    for (const auto& other : addUsers(c.arriving, "new")) {
      sql += "INSERT INTO follows (from_user_id, to_user_id, created) VALUES (" +
             (c.follower ? q(other) + ", " + q(me()) : q(me()) + ", " + q(other)) + ", 2000000);";
    }
    exec(sql + "COMMIT;");
    ASSERT_TRUE(pullAllPages(s));
    auto pages = pagesOf(s, c.follower);
    EXPECT_EQ(pageSizes(pages), c.pages);
    EXPECT_EQ(listedIds(pages), ids);
    // A page of users all listed before still moves the next request on.
    const auto asked = transport->seen(listPath(!c.follower));
    EXPECT_EQ(asked.back(), listPath(!c.follower) + "?page=" +
                                std::to_string((c.users + c.arriving) / 30 + 1) + "&limit=30");
    nav->popViewController(false);
  }
}

TEST_F(FollowLists, AFullFirstPageOpensAtItsFirstRow) {
  auto ids = addUsers(31, "t");
  follow(me(), ids);
  auto s = open<SceneFollow>("FollowScene");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->refreshFooterView());
  auto table = s->tableView();
  for (int refresh = 0; refresh < 2; ++refresh) {
    SCOPED_TRACE(refresh ? "after a pull-down" : "opened");
    EXPECT_EQ(table->contentOffset().y, 0);
    const auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), (platform::IndexPath{0, 0})) << "the newest follow is in sight";
    if (!refresh) {
      ASSERT_TRUE(pull(s, false));
      settle(s);
    }
  }
}

TEST_F(FollowLists, PullDownEmptiesAtOnceThenLoadsTheFirstPageAgain) {
  auto ids = addUsers(35, "p");
  follow(me(), ids);
  auto s = openFollow();
  ASSERT_TRUE(pull(s, true));
  settle(s);
  EXPECT_EQ(pageSizes(s->arrayFollow()), (std::vector<int>{30, 5}));

  ASSERT_TRUE(pull(s, false));
  EXPECT_TRUE(s->reloading());
  EXPECT_FALSE(s->arrayFollow()) << "the old pages stay until the reply";
  EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 0);
  settle(s);
  EXPECT_EQ(pageSizes(s->arrayFollow()), (std::vector<int>{30}));
  EXPECT_TRUE(s->refreshFooterView());
  EXPECT_EQ(transport->seen(listPath(true)).back(), listPath(true) + "?page=1&limit=30");
}

TEST_F(FollowLists, EmptyListsShowOneRowThatInvitesOnlyOnTheFollowList) {
  auto tracker = platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
  for (bool follower : {false, true}) {
    SCOPED_TRACE(follower ? "followers" : "follows");
    std::shared_ptr<FollowListScene> s;
    if (follower) {
      s = openFollower();
    } else {
      s = openFollow();
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(tracker->screenName(),
              std::optional<std::string>(follower ? "SceneFollower" : "SceneFollow"));
    auto table = s->tableView();
    EXPECT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    auto row = cell(s, 0, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "NotFollowerCell");
    EXPECT_TRUE(driver->showsText(L(follower ? "FollowerListEmpty" : "FollowListEmpty")));
    EXPECT_FALSE(s->refreshFooterView());

    std::string error;
    ASSERT_TRUE(driver->selectRow(table, 0, 0, &error)) << error;
    auto sheet = platform::ActionSheet::topSheet();
    if (follower) {
      EXPECT_FALSE(sheet);
    } else {
      ASSERT_TRUE(sheet);
      EXPECT_EQ(sheet->title(), std::optional<std::string>(L("Invite")));
      EXPECT_TRUE(driver->press("Cancel", &error)) << error;
    }
    EXPECT_EQ(nav->topViewController(), s) << "the empty row opens no page";
    EXPECT_FALSE(table->indexPathForSelectedRow());
    nav->popViewController(false);
    // Nothing holds a closed list.
    std::weak_ptr<FollowListScene> closed = s;
    s.reset();
    table.reset();
    row.reset();
    sheet.reset();
    waitFor([&] { return closed.expired(); });
  }
}

TEST_F(FollowLists, ARowOpensThatUsersPageAndTheListReportsItselfEachTimeItShows) {
  auto tracker = platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
  auto ids = addUsers(3, "r");
  followedBy(ids);
  auto s = openFollower();
  EXPECT_EQ(tracker->screenName(), std::optional<std::string>("SceneFollower"));
  tracker->setScreenName("elsewhere");
  std::string error;
  ASSERT_TRUE(driver->selectRow(s->tableView(), 0, 1, &error)) << error;
  auto profile = std::dynamic_pointer_cast<SceneProfile>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->userID(), ids[1]);
  nav->popViewController(false);
  app->window->layoutIfNeeded();
  EXPECT_EQ(tracker->screenName(), std::optional<std::string>("SceneFollower"));

  // A user without an id opens nothing.
  (*s->arrayFollower())[0][2]->user_id = "";
  ASSERT_TRUE(driver->selectRow(s->tableView(), 0, 2, &error)) << error;
  EXPECT_EQ(nav->topViewController(), s);
}

TEST_F(FollowLists, FollowStateOutlivesRowReuseAndTheNextPressUndoesIt) {
  auto ids = addUsers(30, "f");
  followedBy(ids);
  auto s = openFollower();
  auto user = (*s->arrayFollower())[0][0];
  auto first = cell(s, 0, 0);
  auto b = button(first);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->isSelected());
  EXPECT_EQ(b->backgroundColor(), UIFollowButton::notFollowingColor());

  ASSERT_TRUE(tapView(b));
  EXPECT_TRUE(b->isBusy());
  EXPECT_TRUE(overlayShown(b));
  waitIdle(b);
  EXPECT_FALSE(overlayShown(b));
  EXPECT_TRUE(b->isSelected());
  EXPECT_EQ(b->backgroundColor(), UIFollowButton::followingColor());
  EXPECT_EQ(b->currentTitle(), L("DoNotFollow"));
  EXPECT_TRUE(user->isFollow) << "the state is written back to the user";
  EXPECT_TRUE(follows(me(), ids[0]));

  // Scrolled away, the row's cell shows another user as that user is; scrolled back, the first
  // user's row shows the follow.
  auto far = cell(s, 0, 29);
  ASSERT_TRUE(far);
  EXPECT_NE(b->userData(), user) << "the cell was not reused";
  EXPECT_FALSE(b->isSelected());
  auto again = button(cell(s, 0, 0));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->userData(), user);
  EXPECT_TRUE(again->isSelected());

  // The next press unfollows.
  ASSERT_TRUE(tapView(again));
  waitIdle(again);
  EXPECT_FALSE(again->isSelected());
  EXPECT_FALSE(user->isFollow);
  EXPECT_FALSE(follows(me(), ids[0]));
  EXPECT_EQ(transport->seen("POST /follows/"),
            std::vector<std::string>{"POST /follows/" + ids[0] + ".json"});
  EXPECT_EQ(transport->seen("DELETE /follows/"),
            std::vector<std::string>{"DELETE /follows/" + ids[0] + ".json"});
  EXPECT_TRUE(shown.empty());
}

TEST_F(FollowLists, AFollowMadeOnTheUsersPageShowsOnTheListRow) {
  NibLayouts::registerAll();  // the page's header
  auto ids = addUsers(2, "v");
  followedBy(ids);
  auto s = openFollower();
  ASSERT_FALSE(button(cell(s, 0, 0))->isSelected());
  std::string error;
  ASSERT_TRUE(driver->selectRow(s->tableView(), 0, 0, &error)) << error;
  auto profile = std::dynamic_pointer_cast<SceneProfile>(nav->topViewController());
  ASSERT_TRUE(profile);
  waitFor([&] {
    app->window->layoutIfNeeded();
    return profile->viewProfileTopCell != nullptr;
  });
  ASSERT_TRUE(profile->viewProfileTopCell);
  auto follow = profile->viewProfileTopCell->buttonFollow.lock();
  ASSERT_TRUE(follow);
  follow->onPush();
  waitFor([&] { return !follow->isBusy(); });
  ASSERT_TRUE(follow->isSelected());
  ASSERT_TRUE(follows(me(), ids[0]));
  nav->popViewController(false);
  app->window->layoutIfNeeded();
  auto row = button(cell(s, 0, 0));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isSelected()) << "the row shows the follow made on the page";
  EXPECT_TRUE((*s->arrayFollower())[0][0]->isFollow);
  EXPECT_FALSE(button(cell(s, 0, 1))->isSelected()) << "another user's row is untouched";
  // So the row's next press unfollows.
  ASSERT_TRUE(tapView(row));
  waitIdle(row);
  EXPECT_FALSE(follows(me(), ids[0]));
}

TEST_F(FollowLists, AnAnswerBelongsToTheUserItWasSentFor) {
  auto ids = addUsers(2, "a");
  followedBy(ids);
  auto s = openFollower();
  auto first = (*s->arrayFollower())[0][0];
  auto second = (*s->arrayFollower())[0][1];
  auto b = button(cell(s, 0, 0));
  ASSERT_TRUE(b);
  b->onPush();
  // The row is filled with another user before the answer comes.
  b->initWithUserData(second);
  EXPECT_FALSE(overlayShown(b)) << "the busy overlay belongs to the first user's row";
  b->onPush();  // one request at a time
  waitIdle(b);
  EXPECT_TRUE(first->isFollow);
  EXPECT_FALSE(second->isFollow);
  EXPECT_FALSE(b->isSelected()) << "the second user is still not followed";
  EXPECT_TRUE(follows(me(), ids[0]));
  EXPECT_FALSE(follows(me(), ids[1]));
  EXPECT_EQ(transport->seen("POST /follows/").size(), 1u);
}

TEST_F(FollowLists, AFailedPressEndsTheBusyStateAndChangesNothing) {
  auto ids = addUsers(2, "x");
  followedBy(ids);
  auto s = openFollower();
  auto user = (*s->arrayFollower())[0][0];
  auto b = button(cell(s, 0, 0));
  ASSERT_TRUE(b);
  // The user is gone by the time of the press: the service refuses.
  exec("DELETE FROM users WHERE id = " + q(ids[0]));
  ASSERT_TRUE(tapView(b));
  waitIdle(b);
  EXPECT_FALSE(overlayShown(b));
  EXPECT_FALSE(b->isSelected());
  EXPECT_FALSE(user->isFollow);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(L("InvalidRequest")), std::string::npos) << shown[0];
  std::string error;
  ASSERT_TRUE(driver->pressIndex(0, &error)) << error;

  // A user without an id: nothing is sent, and the button is free again.
  user->user_id = "";
  const auto before = transport->seen().size();
  b->onPush();
  EXPECT_FALSE(b->isBusy());
  EXPECT_FALSE(overlayShown(b));
  EXPECT_EQ(transport->seen().size(), before);

  // The other user's row still follows.
  auto other = button(cell(s, 0, 1));
  ASSERT_TRUE(tapView(other));
  waitIdle(other);
  EXPECT_TRUE(other->isSelected());
  EXPECT_TRUE(follows(me(), ids[1]));
}

}  // namespace
