// Liking by voice against the local service: the like button opens the like screen, which counts
// down, measures a tone microphone, shows the like volume and sends it; the service keeps that
// volume, and a second tap on the button removes the like. A meter that cannot start, a refused
// microphone and a failed like all lead out of the screen, which is then freed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/View/UILikeButton.h"
#include "Platform/base/format.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/alert_view.h"
#include "Services/JSONHelper.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "home_fixture.h"

namespace {

class LikeByVoice : public home_test::SeededServiceTest {
 protected:
  void SetUp() override {
    SeededServiceTest::SetUp();
    signIn("liker-" + std::to_string(++users_));
    home = launch();
    ASSERT_TRUE(home);
    nav = home->navigationController();
    button = UILikeButton::initWithFrame({100, 200, 120, 44});
    button->setAccessibilityIdentifier("like");
    button->setPresentingScreen(home);
    home->view()->addSubview(button);
  }
  void TearDown() override {
    button.reset();
    nav.reset();
    home.reset();
    SeededServiceTest::TearDown();
  }

  void microphone(platform::AudioInputOptions::Kind kind, double level = -20, bool granted = true) {
    platform::AudioDeviceOptions options;
    options.input.kind = kind;
    options.input.toneLevel = level;
    options.recordPermissionGranted = granted;
    platform::AudioSession::sharedInstance()->setDeviceOptions(options);
  }

  std::shared_ptr<PostData> post(std::size_t row) {
    return (*home->currentSectionObject->arrayPostData)[row];
  }

  // The like volume the service keeps for the signed-in user on the post, or -1 for none.
  int serviceVolume(const std::shared_ptr<PostData>& p) {
    sqlite3* db = nullptr;
    int volume = -1;
    if (sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT volume FROM likes WHERE post_id = ? AND user_id = ?", -1, &st,
                         nullptr);
      const std::string id = json_helper::Text(*p->dataID).value_or("");
      const std::string user = UserDataManager::Instance()->getUserID().value_or("");
      sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, user.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) volume = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return volume;
  }

  // Taps the button and answers for the like screen that opens.
  std::weak_ptr<SceneVoiceLike> openLikeScreen() {
    std::string error;
    EXPECT_TRUE(driver.tap(button, &error)) << error;
    auto like = std::dynamic_pointer_cast<SceneVoiceLike>(nav->topViewController());
    EXPECT_TRUE(like) << "the like screen did not open";
    if (!like) return {};
    EXPECT_TRUE(like->navigationItem()->hidesBackButton());
    EXPECT_FALSE(driver.findById("back"));
    return like;
  }

  void waitClosed(const std::weak_ptr<SceneVoiceLike>& like) {
    waitFor([&] { return nav->topViewController() == home; });
    // Nothing holds a closed screen once the loop has settled.
    waitFor([&] { return like.expired(); });
    for (const auto& v : nav->view()->subviews())
      EXPECT_FALSE(std::dynamic_pointer_cast<UIGrayActivityIndicator>(v) && !v->isHidden())
          << "an overlay is left over the stack";
  }

  static inline int users_ = 0;
  std::shared_ptr<SceneHome> home;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<UILikeButton> button;
};

TEST_F(LikeByVoice, ShoutedVolumeIsSentShownAndRemovedByASecondTap) {
  const struct {
    double level;
    int like;
  } cases[] = {{-9.9, 50}, {-0.9, 95}};
  std::size_t row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    auto p = post(row++);
    ASSERT_FALSE(p->isLike);
    button->setPostData(p);
    EXPECT_FALSE(button->isSelected());
    microphone(platform::AudioInputOptions::Kind::Tone, c.level);

    auto like = openLikeScreen();
    waitFor([] {
      auto a = platform::AlertView::topAlert();
      return a && a->title() == "result";
    });
    EXPECT_EQ(platform::AlertView::topAlert()->message(),
              platform::Fmt(platform::LocalizedString("LikeResultMessage"), c.like));
    std::string error;
    ASSERT_TRUE(driver.press("OK", &error)) << error;
    waitClosed(like);

    EXPECT_EQ(serviceVolume(p), c.like);
    EXPECT_TRUE(p->isLike);
    EXPECT_EQ(p->volumeMine, c.like);
    EXPECT_GE(p->volumeTotal, c.like);

    // The detail redraws from the same post: liked, with the new total.
    button->setPostData(p);
    EXPECT_TRUE(button->isSelected());
    ASSERT_TRUE(button->attributedTitleForState(platform::ControlStateSelected));
    EXPECT_EQ(button->attributedTitleForState(platform::ControlStateSelected)->string(),
              UILikeButton::TitleText(p->volumeTotal));
    const int total = p->volumeTotal;

    // A second tap removes it at once, without asking; taps in flight are ignored.
    ASSERT_TRUE(driver.tap(button, &error)) << error;
    EXPECT_TRUE(button->isRemoving());
    button->onPush();
    EXPECT_EQ(nav->topViewController(), home);
    waitFor([&] { return !button->isRemoving(); });
    EXPECT_FALSE(button->isSelected());
    EXPECT_FALSE(p->isLike);
    EXPECT_EQ(p->volumeMine, 0);
    EXPECT_EQ(p->volumeTotal, total - c.like);
    EXPECT_EQ(serviceVolume(p), -1);
  }
}

TEST_F(LikeByVoice, AMeterThatCannotStartWarnsAndLeadsOut) {
  microphone(platform::AudioInputOptions::Kind::None);
  auto p = post(0);
  button->setPostData(p);
  auto like = openLikeScreen();
  waitFor([] {
    auto a = platform::AlertView::topAlert();
    return a && a->title() == "Warning";
  });
  // The screen waits for the warning to be answered, then closes.
  EXPECT_FALSE(like.expired());
  EXPECT_EQ(nav->topViewController(), like.lock());
  std::string error;
  ASSERT_TRUE(driver.press("OK", &error)) << error;
  waitClosed(like);
  EXPECT_EQ(serviceVolume(p), -1);
}

TEST_F(LikeByVoice, ARefusedMicrophoneClosesTheScreenWithoutCounting) {
  microphone(platform::AudioInputOptions::Kind::Tone, -1, /*granted=*/false);
  auto p = post(1);
  button->setPostData(p);
  auto like = openLikeScreen();
  {
    auto screen = like.lock();
    ASSERT_TRUE(screen);
    waitFor([&] { return nav->topViewController() == home; });
    EXPECT_EQ(screen->labelCount->count(), 0) << "the count-down started";
  }
  EXPECT_EQ(shown.back(), "ERROR|" + platform::LocalizedString("NoPermissionMicrophone"));
  waitClosed(like);
}

TEST_F(LikeByVoice, AFailedLikeKeepsThePostNotLiked) {
  microphone(platform::AudioInputOptions::Kind::Tone, -0.9);
  // A post the service does not know.
  auto p = std::make_shared<PostData>(*post(2));
  p->dataID = std::make_shared<nlohmann::json>(987654321);
  p->volumeMine = 0;
  button->setPostData(p);
  auto like = openLikeScreen();
  waitFor([] {
    auto a = platform::AlertView::topAlert();
    return a && a->title() == "result";
  });
  std::string error;
  ASSERT_TRUE(driver.press("OK", &error)) << error;
  waitFor([&] { return nav->topViewController() == home; });
  EXPECT_FALSE(p->isLike);
  EXPECT_EQ(p->volumeMine, 0) << "not liked keeps the own volume 0";
  // Any status alert of the request frame is answered.
  while (auto a = platform::AlertView::topAlert()) a->press(0);
  waitClosed(like);
}

}  // namespace
