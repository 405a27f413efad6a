// The author card and the like button on their own, on the manual clock: the card's photo
// fallback, its slide-in and 15-second fade, taps on it; the like button's face for a table of
// totals, the tap that starts a like, and a removal that fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/View/UIDateLabel.h"
#include "Interface/View/UIInstantProfileView.h"
#include "Interface/View/UILikeButton.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/media/audio_player.h"
#include "Platform/media/media_fetch.h"
#include "Platform/services/analytics.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/application.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UserDataManager.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/PlayerBarParts.h"
#include "Voice/VoiceManager.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {

// A window whose root is a navigation stack, as the application's is.
struct WindowFixture {
  // env is declared first, so it is built before and destroyed after every other member; its
  // runFor drives the manual clock the tests advance.
  AppEnv env;
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
  std::shared_ptr<platform::NavigationController> nav;
  platform::Driver driver;

  // The new window becomes the app delegate's, with the navigation stack as its root. The
  // analytics tracker is set up before any test taps.
  WindowFixture() {
    platform::Application::shared()->setDelegate(delegate);
    delegate->window = std::make_shared<platform::Window>();
    nav = platform::NavigationController::withRoot(root);
    delegate->window->setRootViewController(nav);
    delegate->window->makeKeyAndVisible();
    platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
    // Signed in: liking needs an account.
    auto mine = UserDataManager::Instance()->mineData();
    mine->userData->user_id = "me";
    mine->sessionToken = "token";
  }
  // The window is released before the members are destroyed in reverse order.
  ~WindowFixture() { delegate->window.reset(); }

  // The create date is fixed at 1.7e9 so the card's date text is the same on every run. Both IDs
  // are JSON strings, with the author ID derived from the post ID.
  std::shared_ptr<PostData> post(const std::string& id, std::optional<std::string> image) {
    auto p = std::make_shared<PostData>();
    p->dataID = std::make_shared<nlohmann::json>(id);
    p->userID = std::make_shared<nlohmann::json>("author-" + id);
    p->name = "Author " + id;
    p->imageURL = std::move(image);
    p->create_date = 1.7e9;
    return p;
  }
  // Only logged analytics calls whose arguments contain a category are kept. Each becomes
  // category/action/label, with an empty label when none was sent, for example
  // "Like/onLike/enable".
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& c : platform::ServiceLog::Instance()->calls("analytics")) {
      auto args = nlohmann::json::parse(c.args);
      if (args.contains("category"))
        out.push_back(args["category"].get<std::string>() + "/" +
                      args["action"].get<std::string>() + "/" + args.value("label", ""));
    }
    return out;
  }
};

// The card is 188 points tall at y = 568 − 188 = 380, so it sits at the bottom of a 568-point-tall
// screen.
class AuthorCard : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override {
    card = UIInstantProfileView::initWithFrame({0, 568 - 188, 320, 188});
    root->view()->addSubview(card);
  }
  std::shared_ptr<UIInstantProfileView> card;
};

TEST_F(AuthorCard, APostWithoutAPhotoShowsNoImage) {
  const auto noimage = platform::Image::named("noimage.png");
  ASSERT_TRUE(noimage);
  // An absent, empty or one-character URL gets the fallback art. A real URL shows nothing until
  // its download ends.
  const struct {
    std::optional<std::string> url;
    bool fallback;
  } cases[] = {{std::nullopt, true}, {"", true}, {"x", true}, {"http://127.0.0.1:1/p.jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.value_or("(absent)"));
    card->setPostData(post("p", c.url));
    auto shown = card->imageBG->image();
    // The fallback is recognised by matching noimage's size, since the image objects themselves
    // are not compared.
    EXPECT_EQ(shown && shown->size() == noimage->size(), c.fallback);
    if (!c.fallback) {
      EXPECT_FALSE(shown) << "the photo loads; nothing shows until it is there";
    }
    EXPECT_EQ(card->labelName->text(), "Author p");
    EXPECT_TRUE(card->player);
  }
  // The art has the slot's shape: filling the slot cuts none of it.
  card->layoutIfNeeded();
  const platform::Size slot = card->imageBG->bounds().size;
  ASSERT_GT(slot.height, 0);
  // The aspect ratios must agree within 0.01, so the art fills the slot without cropping.
  EXPECT_NEAR(noimage->size().width / noimage->size().height, slot.width / slot.height, 0.01);
}

// Timeline: post a at 0, post b at 10. At 20, a's 15 seconds are over but the card stays opaque.
// At 25.5, b's 15 seconds (ending at 25) are over and it has faded.
TEST_F(AuthorCard, EachPostSlidesInAndRestartsTheFifteenSeconds) {
  EXPECT_TRUE(card->isHidden());
  card->setPostData(post("a", std::nullopt));
  EXPECT_FALSE(card->isHidden());
  EXPECT_EQ(card->frame(), card->rectFirst);
  EXPECT_EQ(card->alpha(), 1);
  env.runFor(10);
  card->setPostData(post("b", std::nullopt));
  env.runFor(10);  // the first post's 15 seconds are over
  EXPECT_EQ(card->alpha(), 1);
  env.runFor(5.5);
  EXPECT_EQ(card->alpha(), 0);
  EXPECT_FALSE(card->isHidden()) << "the faded card stays, transparent";
  EXPECT_EQ(card->postData->name, "Author b");
}

TEST_F(AuthorCard, AVoiceThatCannotBeLoadedShowsSoBeforeTheCardFades) {
  // The voice's download hangs (the service does not answer) until the test ends it.
  platform::MediaFetchCompletion pending;
  // The fetcher keeps the completion instead of calling it, so the voice's download stays pending
  // until the test answers it.
  platform::SetMediaFetcher([&](const std::string&, platform::MediaFetchCompletion done) {
    pending = std::move(done);
  });
  auto player = VoiceManager::Instance()->player();
  player->replaceCurrentItem(platform::PlayerItem::Create("http://media.test/voice/v.mp3"));
  player->play();
  card->setPostData(post("a", std::nullopt));
  ASSERT_TRUE(pending);

  // Past the 15 seconds, the voice still loading: the card stays up.
  env.runFor(20);
  EXPECT_EQ(card->alpha(), 1);
  EXPECT_NE(card->player->status(), 2);

  // The download times out: the card shows the voice as unavailable, for 15 seconds more.
  platform::MediaFetchResult failed;
  failed.error = "The request timed out.";
  // std::exchange empties pending before the call, so the completion runs exactly once.
  std::exchange(pending, nullptr)(std::move(failed));
  env.runFor(0.5);
  // Status 2 shows the failure: the play button takes status 2's glyph and is disabled.
  EXPECT_EQ(card->player->status(), 2);
  EXPECT_EQ(card->player->buttonPlayStop.lock()->currentTitle(), player_bar::GlyphForStatus(2));
  EXPECT_FALSE(card->player->buttonPlayStop.lock()->isEnabled());
  // The 15-second fade starts again when the failure shows. The card is still up 14.5 seconds
  // later and gone at 16.
  env.runFor(14);
  EXPECT_EQ(card->alpha(), 1);
  env.runFor(1.5);
  EXPECT_EQ(card->alpha(), 0);

  // The player item and the media fetcher are shared singletons, so both are cleared so that this
  // hanging fetcher does not carry over to other tests.
  player->replaceCurrentItem(nullptr);
  platform::SetMediaFetcher(nullptr);
}

TEST_F(AuthorCard, TheDateShowsWholeAfterTheCardWasLaidOutEmpty) {
  // The screen lays the hidden card out before any post is shown, with an empty date.
  root->view()->layoutIfNeeded();
  card->setPostData(post("a", std::nullopt));
  root->view()->layoutIfNeeded();
  const platform::Rect date = card->labelDate->frame();
  ASSERT_FALSE(card->labelDate->text().empty());
  EXPECT_GE(date.width(), card->labelDate->intrinsicContentSize().width);
  // The date label must be at least its text's natural width, with its right edge 20 points in
  // from the card's right edge.
  EXPECT_DOUBLE_EQ(date.maxX(), card->bounds().width() - 20);
}

TEST_F(AuthorCard, ShowingAPostEndsTheAnimationsUnderWay) {
  card->setPostData(post("a", std::nullopt));
  // A one-second animation on the root view, which contains the card, is still running 0.1 seconds
  // later when post b is set.
  platform::View::animate(1, [&] { root->view()->setAlpha(0.5); });
  ASSERT_TRUE(root->view()->isAnimating());
  env.runFor(0.1);
  card->setPostData(post("b", std::nullopt));
  EXPECT_FALSE(root->view()->isAnimating()) << "the screen around the card";
}

TEST_F(AuthorCard, ATapOnThePhotoOpensTheDetailButNotOnceFaded) {
  card->setPostData(post("42", "x"));
  card->layoutIfNeeded();
  std::string error;
  // Tapping the photo pushes a post detail for post 42.
  ASSERT_TRUE(driver.tap(card->imageBG, &error)) << error;
  auto detail = std::dynamic_pointer_cast<ScenePostDetail>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->postID(), "42");
  nav->popViewController(false);

  env.runFor(16);
  EXPECT_EQ(card->alpha(), 0);
  // The tap is at the photo's centre, converted to window coordinates. Once the card has faded to
  // alpha 0, it opens nothing.
  driver.tapAt(card->imageBG->convertPoint(card->imageBG->bounds().center(), nullptr));
  EXPECT_EQ(nav->topViewController(), root);
}

// DoLikeRecorder counts calls so the test can tell the delegate path from the push path.
struct DoLikeRecorder : UILikeButtonDelegate {
  void notifyDoLike() override { ++count; }
  int count = 0;
};

class LikeButton : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override {
    button = UILikeButton::initWithFrame({100, 300, 120, 44});
    root->view()->addSubview(button);
  }
  std::shared_ptr<UILikeButton> button;
};

// Totals below 1000 show as they are, 1500 shows as 1.5k, and 9999000 as 9999k. 20000000 is capped
// at 9999k. Every text ends in db.
TEST_F(LikeButton, FaceShowsTheTotalAfterTheGlyph) {
  const std::string glyph = platform::IconGlyph("fa-thumbs-up");
  const struct {
    std::int32_t total;
    bool liked;
    std::string text;
  } cases[] = {{42, false, "42db"},
               {999, true, "999db"},
               {1500, true, "1.5kdb"},
               {9999000, false, "9999kdb"},
               {20000000, false, "9999kdb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    auto p = post("p", std::nullopt);
    p->volumeTotal = c.total;
    p->isLike = c.liked;
    button->setPostData(p);
    EXPECT_EQ(button->isSelected(), c.liked);
    // The normal and selected titles carry the same text. Only the glyph's colour differs: red
    // (233, 58, 54) when selected, grey (194, 194, 194) otherwise.
    for (unsigned state : {platform::ControlStateNormal, platform::ControlStateSelected}) {
      auto title = button->attributedTitleForState(state);
      ASSERT_TRUE(title);
      EXPECT_EQ(title->string(), glyph + c.text);
      const auto glyphColour = title->attributesAt(0).foregroundColor;
      EXPECT_EQ(glyphColour, state == platform::ControlStateSelected
                                 ? platform::Color::rgb255(233, 58, 54, 1)
                                 : platform::Color::rgb255(194, 194, 194, 1));
      EXPECT_FALSE(title->attributesAt(1).foregroundColor) << "the text keeps the button's colour";
    }
    EXPECT_EQ(button->titleLabel()->font(), platform::Font::iconFont(20));
  }
}

// The fake transport records any request, so the test can check that a tap on a post not yet liked
// sends nothing.
TEST_F(LikeButton, ATapOnAPostNotLikedAsksTheDelegateOrOpensTheLikeScreen) {
  auto transport = platform::FakeTransport::Install();
  auto p = post("7", std::nullopt);
  button->setPostData(p);
  auto recorder = std::make_shared<DoLikeRecorder>();
  button->setDelegate(recorder);
  std::string error;
  ASSERT_TRUE(driver.tap(button, &error)) << error;
  // With a delegate set, the tap calls notifyDoLike once and pushes nothing.
  EXPECT_EQ(recorder->count, 1);
  EXPECT_EQ(nav->topViewController(), root);

  // Without a delegate the button opens the like screen over the screen that shows it.
  button->setDelegate({});
  button->setPresentingScreen(root);
  ASSERT_TRUE(driver.tap(button, &error)) << error;
  auto like = std::dynamic_pointer_cast<SceneVoiceLike>(nav->topViewController());
  ASSERT_TRUE(like);
  EXPECT_EQ(like->postData, p);
  EXPECT_TRUE(transport->requests().empty()) << "nothing is sent before the measure";
  // One enable event is logged per tap, whichever path the tap took.
  EXPECT_EQ(events(), (std::vector<std::string>{"Like/onLike/enable", "Like/onLike/enable"}));
}

TEST_F(LikeButton, AFailedRemovalKeepsTheLike) {
  auto transport = platform::FakeTransport::Install();
  auto p = post("7", std::nullopt);
  p->isLike = true;
  p->volumeMine = 40;
  p->volumeTotal = 140;
  button->setPostData(p);
  std::string error;
  // Tapping a liked post sends a DELETE and shows the indicator until it answers.
  ASSERT_TRUE(driver.tap(button, &error)) << error;
  ASSERT_EQ(transport->pendingCount(), 1u);
  EXPECT_EQ(transport->pendingRequests()[0].method, "DELETE");
  EXPECT_FALSE(button->indicator()->isHidden());
  // Taps while the removal runs do nothing.
  button->onPush();
  EXPECT_EQ(transport->requests().size(), 1u);

  // After the failure reply, the indicator hides and the like, the user's own volume of 40 and the
  // total of 140 are all left as they were.
  ASSERT_TRUE(transport->respond(0, platform::FakeReply::Failure(-1004)));
  env.runFor(0.1);
  EXPECT_TRUE(button->indicator()->isHidden());
  EXPECT_TRUE(button->isSelected());
  EXPECT_TRUE(p->isLike);
  EXPECT_EQ(p->volumeMine, 40);
  EXPECT_EQ(p->volumeTotal, 140);
  // Only the disable event is logged, from the single removal tap.
  EXPECT_EQ(events(), (std::vector<std::string>{"Like/onLike/disable"}));
}

}  // namespace
