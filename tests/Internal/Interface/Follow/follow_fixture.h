#pragma once
// The follow lists against a local service seeded with four users (the screen fixture: a fresh
// signed-in user per test, a window whose root is a navigation stack, a transport that keeps
// "METHOD /path" of every request), and users and follows written straight into the service's
// store.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/FollowListScene.h"
#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneFollow.h"
#include "Interface/Scene/SceneFollower.h"
#include "Interface/View/UIFollowButton.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/screen_fixture.h"

namespace follow_test {

using testing_support::L;
using testing_support::RecordingTransport;

class FollowTest : public testing_support::ScreenTest {
 protected:
  FollowTest() {
    userPrefix = "fan";
    userNameChars = 16;
  }

  // ---- the service's store
  static std::string q(const std::string& s) { return "'" + s + "'"; }
  // The id of the seeded user of that name ("Aoi", "Ren", "Mika", "Sora").
  std::string seeded(const std::string& name) {
    return text("SELECT id FROM users WHERE name = " + q(name));
  }
  // `n` new users named "<prefix> 1" .. "<prefix> n" with the seeded faces in turn; their ids.
  std::vector<std::string> addUsers(int n, const std::string& prefix) {
    std::vector<std::string> ids;
    std::string sql = "BEGIN;";
    for (int i = 1; i <= n; ++i) {
      const std::string id = me() + "-" + prefix + "-" + std::to_string(i);
      ids.push_back(id);
      sql += "INSERT INTO users (id, password_salt, password_hash, name, thumb, created) SELECT " +
             q(id) + ", '', '', " + q(prefix + " " + std::to_string(i)) +
             ", thumb, 0 FROM users WHERE thumb != '' AND created > 0 ORDER BY created, name LIMIT "
             "1 OFFSET " +
             std::to_string(i % 4) + ";";
    }
    exec(sql + "COMMIT;");
    return ids;
  }
  // `from` follows each of `to`, the first one made last (so the lists, newest first, show
  // them in the given order).
  void follow(const std::string& from, const std::vector<std::string>& to) {
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < to.size(); ++i)
      sql += "INSERT INTO follows (from_user_id, to_user_id, created) VALUES (" + q(from) + ", " +
             q(to[i]) + ", " + std::to_string(1000000 - static_cast<int>(i)) + ");";
    exec(sql + "COMMIT;");
  }
  void followedBy(const std::vector<std::string>& from) {
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < from.size(); ++i)
      sql += "INSERT INTO follows (from_user_id, to_user_id, created) VALUES (" + q(from[i]) +
             ", " + q(me()) + ", " + std::to_string(1000000 - static_cast<int>(i)) + ");";
    exec(sql + "COMMIT;");
  }
  bool follows(const std::string& from, const std::string& to) {
    return scalar("SELECT COUNT(*) FROM follows WHERE from_user_id = " + q(from) +
                  " AND to_user_id = " + q(to)) == 1;
  }

  // ---- the screens, as the own page opens them
  template <typename T>
  std::shared_ptr<T> open(const char* identifier) {
    auto screen =
        std::dynamic_pointer_cast<T>(platform::Storyboard::named(MainStoryboard::kName)
                                         ->instantiateViewControllerWithIdentifier(identifier));
    EXPECT_TRUE(screen) << identifier;
    if (!screen) return nullptr;
    nav->pushViewController(screen, false);
    settle(screen);
    return screen;
  }
  std::shared_ptr<SceneFollow> openFollow() { return open<SceneFollow>("FollowScene"); }
  std::shared_ptr<SceneFollower> openFollower() { return open<SceneFollower>("FollowerScene"); }
  // The own follower list (`follower`) or follow list, opened with the users `ids` in it.
  std::shared_ptr<FollowListScene> openListWith(const std::vector<std::string>& ids,
                                                bool follower) {
    if (follower) {
      followedBy(ids);
      return openFollower();
    }
    follow(me(), ids);
    return openFollow();
  }
  // Pulls the list up while its footer offers a next page (five pages at most); false when a
  // pull could not be made.
  bool pullAllPages(const std::shared_ptr<FollowListScene>& s) {
    for (int guard = 0; s->refreshFooterView() && guard < 5; ++guard) {
      if (!pull(s, true)) return false;
      settle(s);
    }
    return true;
  }
  // The ids of the users the pages list, in their order.
  static std::vector<std::string> listedIds(const std::shared_ptr<FollowListScene::Pages>& pages) {
    std::vector<std::string> listed;
    if (pages)
      for (const auto& page : *pages)
        for (const auto& u : page) listed.push_back(u->user_id.value_or(""));
    return listed;
  }
  // The pages a follower list (`follower`) or follow list has loaded.
  static std::shared_ptr<FollowListScene::Pages> pagesOf(const std::shared_ptr<FollowListScene>& s,
                                                         bool follower) {
    return follower ? std::static_pointer_cast<SceneFollower>(s)->arrayFollower()
                    : std::static_pointer_cast<SceneFollow>(s)->arrayFollow();
  }
  // Waits for the load under way to end and the table to take it and come to rest (a pulled
  // table springs back to its edge by itself, which may end after the load on a busy machine).
  void settle(const std::shared_ptr<FollowListScene>& s) {
    auto table = s->tableView();
    waitFor([&] {
      return !s->reloading() && !table->isDragging() && !table->isDecelerating() &&
             !platform::View::animationsRunning();
    });
    app->window->layoutIfNeeded();
  }
  // The loaded pages' sizes.
  static std::vector<int> pageSizes(const std::shared_ptr<FollowListScene::Pages>& pages) {
    std::vector<int> sizes;
    if (pages)
      for (const auto& p : *pages) sizes.push_back(static_cast<int>(p.size()));
    return sizes;
  }
  std::shared_ptr<platform::TableViewCell> cell(const std::shared_ptr<FollowListScene>& s,
                                                int section, int row) {
    auto table = s->tableView();
    table->scrollToRowAtIndexPath({section, row}, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath({section, row});
  }
  std::shared_ptr<UIFollowButton> button(const std::shared_ptr<platform::TableViewCell>& c) {
    return c ? std::dynamic_pointer_cast<UIFollowButton>(c->viewWithTag(3)) : nullptr;
  }
  // The finger pulls the list: past the end (up) or above the top (down), then lets go.
  bool pull(const std::shared_ptr<FollowListScene>& s, bool up) {
    auto table = s->tableView();
    const double h = table->frame().height();
    const double c = table->contentSize().height;
    table->setContentOffset({0, up ? std::max(0.0, c - h) : 0.0});
    std::string error;
    bool ok = driver->drag(table, {0, up ? -140.0 : 200.0}, 10, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
};

}  // namespace follow_test
