// The activity list against the local service: rows newest first with their texts, faces and
// times; read marks by tap and by pull-down; what a tap opens; the fetch made on opening, which
// loses no activity between two openings.
#include <gtest/gtest.h>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/URLImageView.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/slider.h"
#include "Services/ActivityData.h"
#include "activity_fixture.h"

namespace activity_test {
namespace {

using Activity = ActivityTest;

int Stored() { return ActivityManager::Instance()->getActivityCount(); }
int Unread() { return ActivityManager::Instance()->getNotReadingCount(); }

TEST_F(Activity, RowsNewestFirstWithNameSuffixFaceAndLocalTime) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  addActivity("Aoi", "Like", "/posts/1.json", kDec1);
  addActivity("Ren", "Follow", "/users/x.json", kDec1 + 60);
  addActivity("Mika", "Favorite", "/posts/2.json", kDec1 + 120);
  addActivity("Sora", "Comment", "/posts/3.json", kDec1 + 180);
  addActivity("Aoi", "Poke", "/posts/4.json", kDec1 + 240);
  auto scene = openActivity();
  waitRows(scene, 5, Stored);

  const std::vector<std::string> texts = {
      "Aoi", "Sora" + L("FromCommentSuffix"), "Mika" + L("FromFavoriteSuffix"),
      "Ren" + L("FromFollowSuffix"), "Aoi" + L("FromGoodSuffix")};
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    auto c = cell(scene, row);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->labelText()->text(), texts[row]);
    EXPECT_EQ(c->labelText()->tag(), ActivityCell::kTagText);
    // 10:04 UTC less a minute a row, nine hours later in Tokyo, without the tenth.
    EXPECT_EQ(c->labelTime()->text(), "2014-12-01 19:0" + std::to_string(4 - row) + ":00");
    EXPECT_TRUE(tinted(*c)) << "new rows arrive unread";
    EXPECT_FALSE(c->imageFace()->isHidden());
  }
  EXPECT_EQ(scene->tableView()->rectForRowAtIndexPath({0, 1}).height(), 75);
  // The faces are the acting users' thumbnails.
  waitFor([&] { return cell(scene, 0)->imageFace()->image() != nullptr; });
  EXPECT_EQ(scene->navigationItem()->title(), L("ActivityTitle"));
}

TEST_F(Activity, FacelessUserShowsNoFacePictureNotASpinner) {
  exec(
      "INSERT OR IGNORE INTO users (id, password_salt, password_hash, name, created) SELECT "
      "'no-face-user', password_salt, password_hash, 'Nao', created FROM users WHERE name = 'Aoi'");
  // Faces that are still loading when the list is filled again with rows without one.
  for (int i = 0; i < 6; ++i)
    addActivity(i % 2 ? "Nao" : "Aoi", "Like", "/posts/1.json", kDec1 + 60 * i);
  auto scene = openActivity();
  waitRows(scene, 6, Stored);
  for (int i = 0; i < 3; ++i) {
    scene->tableView()->reloadData();
    app->window->layoutIfNeeded();
  }
  waitFor([&] { return cell(scene, 1)->imageFace()->image() != nullptr; });
  platform::RunLoop::main().runFor(0.5);
  const auto noFace = platform::Image::named("no_face_image.png");
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    auto face = cell(scene, row)->imageFace();
    bool spinning = false;
    for (auto& v : face->subviews()) {
      auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(v);
      spinning = spinning || (spinner && !spinner->isHidden() && spinner->isAnimating());
    }
    EXPECT_FALSE(spinning);
    // Newest first: the odd rows are Aoi's.
    EXPECT_EQ(face->image() == noFace, row % 2 == 0);
  }
}

TEST_F(Activity, EmptyListsSaySoUntilRowsArrive) {
  const struct {
    const char* emptyKey;
    std::function<std::shared_ptr<RefreshTableScene>()> open;
    std::function<void()> add;
    std::function<int()> stored;
    bool fetchesOnOpening;
  } lists[] = {
      {"ActivityEmpty", [&] { return openActivity(); },
       [&] { addActivity("Aoi", "Like", "/posts/1.json", platform::Now()); }, Stored, true},
      {"NotificationEmpty", [&] { return openNotification(); },
       [&] { addNotification("Hello", "https://example.test/h", platform::Now()); },
       [] { return NotifyManager::Instance()->getNotifyCount(); }, false},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.emptyKey);
    auto scene = list.open();
    // The activities are fetched on opening: until that answers, nothing is said yet.
    app->window->layoutIfNeeded();
    EXPECT_EQ(driver->findById("list.empty") == nullptr, list.fetchesOnOpening);
    waitFor([&] {
      app->window->layoutIfNeeded();
      return !scene->reloading() && driver->findById("list.empty");
    });
    auto empty = driver->findById("list.empty");
    ASSERT_TRUE(empty) << "an empty list says so";
    EXPECT_TRUE(driver->showsText(L(list.emptyKey)));
    list.add();
    pull(scene, 200);
    waitFor([&] { return list.stored() > 0 && !scene->reloading(); });
    app->window->layoutIfNeeded();
    EXPECT_FALSE(driver->findById("list.empty"));
    nav->popViewController(false);
  }
}

TEST_F(Activity, TimesWithAndWithoutTheTenthAndNone) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"2014-12-01 10:00:00.0", "2014-12-01 19:00:00"},
      {"2014-12-01 23:30:15.7", "2014-12-02 08:30:15"},
      {"2014-12-01 10:00:00", "2014-12-01 19:00:00"},
      {"yesterday", ""},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const auto& [created, shown] : cases) {
    EXPECT_EQ(ActivityCell::TimeText(created), shown) << created.value_or("(none)");
  }
}

TEST_F(Activity, PathsOpenThePostOrTheUserAndNothingElse) {
  const struct {
    const char* path;
    const char* kind;  // nullptr: nothing opens
    const char* id;
  } cases[] = {
      {"/posts/9.json", "posts", "9"},    {"/users/ab-12.json", "users", "ab-12"},
      {"/posts/9", "posts", "9"},         {"/groups/9.json", nullptr, nullptr},
      {"/posts", nullptr, nullptr},       {"", nullptr, nullptr},
      {"/posts/.json", nullptr, nullptr},
  };
  double t = kDec1;
  for (const auto& c : cases) addActivity("Aoi", "Like", c.path, t += 60);
  addActivity("Ren", "Like", "/posts/1.json", t += 60);
  auto scene = openActivity();
  const int n = static_cast<int>(std::size(cases)) + 1;
  waitRows(scene, n, Stored);

  // Rows come newest first, the untouched one on top: case i is row n - 1 - i.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].path);
    const int row = n - 1 - i;
    const int unread = Unread();
    const std::size_t depth = nav->viewControllers().size();
    ASSERT_TRUE(tinted(*cell(scene, row)));
    selectRow(scene, row);
    EXPECT_EQ(Unread(), unread - 1);
    EXPECT_FALSE(tinted(*cell(scene, row))) << "the tapped row shows read at once";
    EXPECT_FALSE(scene->tableView()->indexPathForSelectedRow());
    if (!cases[i].kind) {
      EXPECT_EQ(nav->viewControllers().size(), depth);
      continue;
    }
    ASSERT_EQ(nav->viewControllers().size(), depth + 1);
    if (std::string(cases[i].kind) == "posts") {
      auto detail = std::dynamic_pointer_cast<ScenePostDetail>(nav->topViewController());
      ASSERT_TRUE(detail);
      EXPECT_EQ(detail->postID(), nlohmann::json(cases[i].id));
    } else {
      auto profile = std::dynamic_pointer_cast<SceneProfile>(nav->topViewController());
      ASSERT_TRUE(profile);
      EXPECT_EQ(profile->userID(), cases[i].id);
    }
    nav->popViewController(false);
    platform::RunLoop::main().runFor(0.05);
  }
  // Only the untouched row is still unread.
  EXPECT_EQ(Unread(), 1);
  EXPECT_TRUE(tinted(*cell(scene, 0)));
}

TEST_F(Activity, PullDownMarksStoredRowsReadAndTintsOnlyTheNewOnes) {
  addActivity("Aoi", "Like", "/posts/1.json", kDec1);
  addActivity("Ren", "Follow", "/users/x.json", kDec1 + 60);
  auto scene = openActivity();
  waitRows(scene, 2, Stored);
  ASSERT_EQ(Unread(), 2);

  // Something happens after the opening; the pull-down brings it, unread, and the rest turn read.
  const double now = platform::Now();
  addActivity("Mika", "Comment", "/posts/2.json", now + 1);
  pull(scene, 200);
  waitRows(scene, 3, Stored);
  EXPECT_EQ(Unread(), 1);
  EXPECT_TRUE(tinted(*cell(scene, 0)));
  EXPECT_EQ(cell(scene, 0)->labelText()->text(), "Mika" + L("FromCommentSuffix"));
  EXPECT_FALSE(tinted(*cell(scene, 1)));
  EXPECT_FALSE(tinted(*cell(scene, 2)));
  EXPECT_EQ(scene->refreshHeaderView()->state(), platform::PullRefreshState::Normal);

  // A second pull-down ends too, and pulling up beyond the end does nothing: there are no pages.
  pull(scene, 200);
  waitFor([&] { return Unread() == 0 && !scene->reloading(); });
  pull(scene, -400);
  platform::RunLoop::main().runFor(0.2);
  EXPECT_FALSE(scene->refreshFooterView());
  EXPECT_FALSE(scene->reloading());
  EXPECT_EQ(Stored(), 3);
}

TEST_F(Activity, AnActivityBetweenTwoOpeningsIsStillFetched) {
  auto user = UserDataManager::Instance();
  // The last fetch was an hour ago; something happened since, which no fetch brought yet.
  const double lastFetch = platform::Now() - 3600;
  user->setLastNotify(lastFetch);
  addActivity("Aoi", "Like", "/posts/1.json", lastFetch + 60);

  auto scene = openActivity();
  waitRows(scene, 1, Stored);
  // Only once the fetch has answered does the time move, to the moment of opening (by the
  // service's clock, whose Date is whole seconds: a little earlier at most).
  waitFor([&] { return user->mineData()->latestNotify > lastFetch; });
  EXPECT_LE(user->mineData()->latestNotify, platform::Now());
  nav->popViewController(false);
  scene.reset();

  // Something happens between the openings; the second opening brings it.
  addActivity("Ren", "Follow", "/users/x.json", platform::Now() + 0.5);
  platform::RunLoop::main().runFor(0.6);
  scene = openActivity();
  waitRows(scene, 2, Stored);
  EXPECT_EQ(cell(scene, 0)->labelText()->text(), "Ren" + L("FromFollowSuffix"));
  EXPECT_EQ(Unread(), 2);
}

// The service reads the time from which activities are new by its own clock: a device clock ten
// minutes ahead of it (signatures still pass) must not put what happens after an opening before
// that time, where no fetch would ever bring it.
TEST_F(Activity, AClockAheadOfTheServicesLosesNoActivity) {
  env->clock().setWallNow(service->now() + 600);
  auto user = UserDataManager::Instance();
  const double lastFetch = service->now() - 3600;
  user->setLastNotify(lastFetch);
  auto scene = openActivity();
  waitFor([&] { return user->mineData()->latestNotify != lastFetch; });
  nav->popViewController(false);
  scene.reset();

  addActivity("Ren", "Follow", "/users/x.json", service->now() + 0.5);
  scene = openActivity();
  waitRows(scene, 1, Stored);
  EXPECT_EQ(cell(scene, 0)->labelText()->text(), "Ren" + L("FromFollowSuffix"));
}

TEST_F(Activity, AFetchThatFailsLeavesTheLastNotifyTime) {
  auto user = UserDataManager::Instance();
  user->setLastNotify(1000);
  addActivity("Aoi", "Like", "/posts/1.json", kDec1);
  // The service refuses a user's activities to anyone else.
  user->mineData()->userData->user_id = "someone-else";
  auto scene = openActivity();
  platform::RunLoop::main().runFor(1.0);
  EXPECT_EQ(user->mineData()->latestNotify, 1000);
  EXPECT_EQ(Stored(), 0);
  EXPECT_TRUE(shown.empty()) << "the activity fetch shows no status alerts";
}

TEST_F(Activity, ClosedScreenIsFreedThoughTheStoreKeepsItsDelegate) {
  addActivity("Aoi", "Like", "/posts/1.json", kDec1);
  std::weak_ptr<SceneActivity> weak;
  {
    auto scene = openActivity();
    waitRows(scene, 1, Stored);
    pull(scene, 200);
    waitFor([&] { return !scene->reloading(); });
    weak = scene;
    nav->popViewController(false);
  }
  platform::RunLoop::main().runFor(0.1);
  EXPECT_TRUE(weak.expired());
  // A later fetch (the home screen's) calls back nobody alive.
  bool done = false;
  ActivityManager::Instance()->reqUpdate([&](bool) { done = true; });
  waitFor([&] { return done; });
}

}  // namespace
}  // namespace activity_test
