// The follow button on its own, on the manual clock with a fake transport: its look however it
// is made, one press action however often it is filled, and the answers that end a press (a lost
// connection among them).
#include <gtest/gtest.h>

#include "Interface/NibLayouts.h"
#include "Interface/View/UIFollowButton.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/nib.h"
#include "Platform/ui/table_view.h"
#include "Services/AppDelegate.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"

namespace {

// Before each test this fixture installs the request handlers and a fake transport, and it signs
// in an own user "me" with a session token. TearDown clears the alert registry and removes the
// transport, so no alert or transport carries over to the next test.
class FollowButton : public ::testing::Test {
 protected:
  void SetUp() override {
    AppDelegate::installRequestHandlers();
    // Install returns the transport kept in `transport`, which the tests use to count pending
    // requests and to answer them.
    transport = platform::FakeTransport::Install();
    auto mine = UserDataManager::Instance()->mineData();
    mine->userData->user_id = "me";
    mine->sessionToken = "token";
  }
  void TearDown() override {
    platform::AlertView::resetRegistry();
    platform::SetTransport(nullptr);
  }
  // Builds a bare user with only an id and a follow flag, and the button takes its selected state
  // from isFollow.
  static std::shared_ptr<UserData> user(const std::string& id, bool following) {
    auto u = std::make_shared<UserData>();
    u->user_id = id;
    u->isFollow = following;
    return u;
  }
  // A button that was never pressed may have no activity view at all, so both the pointer and its
  // hidden flag are checked.
  static bool overlayShown(const UIFollowButton& b) {
    return b.activityView() && !b.activityView()->isHidden();
  }

  testing_support::AppEnv env;
  std::shared_ptr<platform::FakeTransport> transport;
};

TEST_F(FollowButton, LooksTheSameMadeInCodeOrFromTheHeaderNib) {
  NibLayouts::registerAll();
  auto header = platform::Nib::loadNibNamed("ProfileTopCell");
  ASSERT_FALSE(header.empty());
  std::shared_ptr<UIFollowButton> fromNib;
  // The search is held in a std::function so the lambda can call itself. It walks the whole view
  // tree depth first, and the last UIFollowButton it meets wins.
  std::function<void(const std::shared_ptr<platform::View>&)> find =
      [&](const std::shared_ptr<platform::View>& v) {
        if (auto b = std::dynamic_pointer_cast<UIFollowButton>(v)) fromNib = b;
        for (const auto& c : v->subviews()) find(c);
      };
  find(header.front());
  ASSERT_TRUE(fromNib) << "the header's follow button is made as its own class";

  // The button made in code and the one from the nib must pass the same checks. Each is filled
  // twice, with u1 and then u2.
  for (auto b : {std::make_shared<UIFollowButton>(platform::Rect(0, 0, 86, 30)), fromNib}) {
    b->initWithUserData(user("u1", false));
    EXPECT_EQ(b->layer().cornerRadius, 8);
    EXPECT_EQ(b->titleForState(platform::ControlStateNormal),
              platform::LocalizedString("DoFollow"));
    EXPECT_EQ(b->titleForState(platform::ControlStateSelected),
              platform::LocalizedString("DoNotFollow"));
    EXPECT_EQ(b->titleColorForState(platform::ControlStateNormal), platform::Color::white());
    EXPECT_EQ(b->titleColorForState(platform::ControlStateSelected), platform::Color::white());
    EXPECT_FALSE(b->backgroundImageForState(platform::ControlStateSelected));
    EXPECT_EQ(b->backgroundColor(), UIFollowButton::notFollowingColor());
    // Filling it again with a followed user must turn on selection and the following colour.
    b->initWithUserData(user("u2", true));
    EXPECT_TRUE(b->isSelected());
    EXPECT_EQ(b->backgroundColor(), UIFollowButton::followingColor());
    // Filled again and again, it still sends one press action.
    EXPECT_EQ(b->targetActionCount(), 1u);
  }
}

TEST_F(FollowButton, OnlyASuccessChangesTheStateAndEveryAnswerEndsTheBusyState) {
  struct Case {
    const char* name;
    platform::FakeReply reply;
    bool followed;
    std::size_t alerts;
  };
  // Each case gives the reply, whether the follow state should flip, and how many alerts should
  // show. Only the 500 and the lost connection raise an alert, while a 200 refusal or a non-JSON
  // body ends quietly.
  const Case cases[] = {
      {"success", platform::FakeReply::Text(200, R"({"success": true, "data": {}})"), true, 0},
      {"refused", platform::FakeReply::Text(200, R"({"success": false})"), false, 0},
      {"not JSON", platform::FakeReply::Text(200, "<html>busy</html>", "text/html"), false, 0},
      {"server error", platform::FakeReply::Text(500, R"({"success": false})"), false, 1},
      {"connection lost", platform::FakeReply::Failure(platform::kURLErrorNetworkConnectionLost),
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::AlertView::resetRegistry();
    auto u = user("u7", false);
    auto b = std::make_shared<UIFollowButton>(platform::Rect(0, 0, 86, 30));
    b->initWithUserData(u);
    b->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // One press sends exactly one POST, and a second onPush while busy adds nothing to the pending
    // queue.
    ASSERT_EQ(transport->pendingCount(), 1u);
    EXPECT_EQ(transport->pendingRequests()[0].method, "POST");
    EXPECT_TRUE(b->isBusy());
    EXPECT_TRUE(overlayShown(*b));
    b->onPush();  // a second press while the first runs sends nothing
    EXPECT_EQ(transport->pendingCount(), 1u);

    // The weak pointer is taken before the reply, so that after b.reset() the test can tell
    // whether the finished request still holds the button.
    std::weak_ptr<UIFollowButton> weak = b;
    ASSERT_TRUE(transport->respond(c.reply));
    // Advancing the manual clock by 0.5 lets the reply's completion run, which ends the busy state
    // and hides the overlay.
    env.runFor(0.5);
    EXPECT_FALSE(b->isBusy());
    EXPECT_FALSE(overlayShown(*b));
    EXPECT_EQ(b->isSelected(), c.followed);
    EXPECT_EQ(u->isFollow, c.followed);
    // After a success the own record (the own page's count of follows) is fetched again.
    const auto pending = transport->pendingRequests();
    // Only a success queues the follow-up GET of the own record. For example, "success" expects
    // one pending request and every other case expects none.
    ASSERT_EQ(pending.size(), c.followed ? 1u : 0u);
    if (c.followed) {
      EXPECT_EQ(pending[0].method, "GET");
      EXPECT_NE(pending[0].url.find("/users/me.json"), std::string::npos) << pending[0].url;
      ASSERT_TRUE(transport->respond(platform::FakeReply::Text(
          200, R"({"success": true, "data": {"id": "me", "from_user_count": 6}})")));
      env.runFor(0.5);
      // The from_user_count of 6 in the reply must reach the manager's own user data.
      EXPECT_EQ(UserDataManager::Instance()->mineData()->userData->from_user_count, 6);
    }
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), c.alerts);
    b.reset();
    EXPECT_TRUE(weak.expired()) << "the finished request keeps the button";
  }
}

}  // namespace
