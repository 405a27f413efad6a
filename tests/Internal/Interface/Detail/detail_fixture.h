#pragma once
// The post detail against a local service seeded with a neighbourhood of posts and comments (the
// screen fixture: a signed-in user, a window whose root is a navigation stack, a transport that
// keeps the requests the screens send). Comments are added straight into the service's store.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/Scene.h"
#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/View/UICommentCell.h"
#include "Interface/View/UIMoreCell.h"
#include "Interface/View/UIReportViolation.h"
#include "Interface/View/UITablePostData.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/JSONHelper.h"
#include "Services/NETBase.h"
#include "Services/PostData.h"
#include "Services/UserDataManager.h"
#include "support/screen_fixture.h"

namespace detail_test {

using testing_support::L;
// Every request the screens send, by "METHOD /path".
using CountingTransport = testing_support::RecordingTransport;

class DetailTest : public testing_support::ScreenTest {
 protected:
  // ---- the service's store
  // A new post by a seeded author, with the first seeded post's voice and no photo.
  std::int64_t newPost() {
    exec(
        "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
        "SELECT user_id, 'test', '', '', voice, '', lat, lng, created FROM posts ORDER BY id "
        "LIMIT 1");
    return scalar("SELECT MAX(id) FROM posts");
  }
  // `n` comments on `post` by seeded user `seedUser` (0 to 3; -1: the signed-in user), in order,
  // each with the voice of seeded comment (i % 6) + 1.
  void addComments(std::int64_t post, int n, int seedUser = -1) {
    const std::string user = seedUser < 0
                                 ? "'" + me() + "'"
                                 : "(SELECT id FROM users ORDER BY created, name LIMIT 1 OFFSET " +
                                       std::to_string(seedUser) + ")";
    std::string sql = "BEGIN;";
    for (int i = 0; i < n; ++i) {
      sql += "INSERT INTO comments (post_id, user_id, comment, voice, created) SELECT " +
             std::to_string(post) + ", " + user + ", 'c" + std::to_string(i) + "', voice, 1000 + " +
             std::to_string(i) + " FROM comments WHERE id = " + std::to_string(i % 6 + 1) + ";";
    }
    sql += "COMMIT;";
    exec(sql);
  }

  // The post as the service gives it to the signed-in user.
  std::shared_ptr<PostData> fetchPost(std::int64_t id) {
    auto reply = NETBase::GetConnectionSync("/posts/" + std::to_string(id) + ".json");
    if (!reply) return nullptr;
    return PostData::makePostDataFromJSON((*reply)["data"]);
  }

  // ---- the screen
  std::shared_ptr<ScenePostDetail> open(std::shared_ptr<PostData> post) {
    auto detail = std::make_shared<ScenePostDetail>();
    detail->setPostData(std::move(post));
    nav->pushViewController(detail, false);
    return detail;
  }
  std::shared_ptr<ScenePostDetail> openID(nlohmann::json id) {
    auto detail = std::make_shared<ScenePostDetail>();
    detail->setStringPostData(std::move(id));
    nav->pushViewController(detail, false);
    return detail;
  }
  // Waits until the comment row settles (not loading and no fetch running).
  void settle(const std::shared_ptr<ScenePostDetail>& d) {
    waitFor([&] {
      auto more = moreCell(d);
      return more && !more->loading && !d->tableView->tableView->hasPendingReload();
    });
  }
  std::shared_ptr<UIMoreCell> moreCell(const std::shared_ptr<ScenePostDetail>& d) {
    auto table = d->tableView->tableView;
    const int last = table->numberOfSections() - 1;
    table->scrollToRowAtIndexPath({last, 0}, platform::TableViewScrollPosition::Bottom, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<UIMoreCell>(table->cellForRowAtIndexPath({last, 0}));
  }
  std::shared_ptr<UICommentCell> commentCell(const std::shared_ptr<ScenePostDetail>& d, int section,
                                             int row) {
    auto table = d->tableView->tableView;
    table->scrollToRowAtIndexPath({section, row}, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<UICommentCell>(table->cellForRowAtIndexPath({section, row}));
  }
  int loadedComments(const PostData& post) {
    int n = 0;
    if (post.arrayComment)
      for (const auto& p : *post.arrayComment) n += static_cast<int>(p.size());
    return n;
  }
  // Presses the button titled `title` of the question once it shows (after the current step).
  void answerNextQuestion(const std::string& title, std::function<void()> meanwhile = nullptr) {
    pendingAnswer_ = platform::Timer::schedule(0.2, false, [this, title, meanwhile] {
      if (meanwhile) meanwhile();
      std::string error;
      EXPECT_TRUE(driver->press(title, &error)) << error;
    });
  }

  std::shared_ptr<platform::Timer> pendingAnswer_;
};

}  // namespace detail_test
