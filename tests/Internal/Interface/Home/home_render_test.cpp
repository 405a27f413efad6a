// Render goldens of the home map with its pins and the author card (English and Japanese), and of
// the like screen while it measures a steady tone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/View/UIInstantProfileView.h"
#include "Interface/View/UILikeButton.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/URLImageView.h"
#include "Location/CustomAnnotation.h"
#include "Platform/foundation/device_options.h"
#include "Platform/ui/renderer.h"
#include "Services/PostData.h"
#include "Voice/VoiceManager.h"
#include "home_fixture.h"
#include "support/golden.h"

namespace {

class HomeRender : public home_test::SeededServiceTest {
 protected:
  void SetUp() override {
    SeededServiceTest::SetUp();
    // Pins exactly where the posts are.
    PostData::setRandomSource([] { return 50; });
  }
  void TearDown() override {
    PostData::resetRandomSource();
    SeededServiceTest::TearDown();
  }
  void speak(const std::string& language) {
    platform::DeviceOptions options;
    options.preferredLanguages = {language};
    platform::DeviceOptions::setCurrent(options);
  }
  // Also written to $TAVRI_SCREENSHOTS (when set) for a look.
  ::testing::AssertionResult matches(const std::string& name,
                                     std::vector<platform::Rect> changing = {}) {
    auto image = platform::Renderer::renderScreen(*delegate->window);
    if (const char* dir = std::getenv("TAVRI_SCREENSHOTS"))
      platform::Renderer::writeScreenPNG(*delegate->window, std::string(dir) + "/" + name + ".png");
    testing_support::GoldenTolerance tolerance;
    tolerance.ignore = std::move(changing);
    return testing_support::MatchesGolden(*image, name, tolerance);
  }
};

TEST_F(HomeRender, MapWithPinsAndTheAuthorCard) {
  for (const std::string language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    speak(language);
    signIn("render-" + language);
    auto home = launch();
    ASSERT_TRUE(home);
    auto& posts = *home->currentSectionObject->arrayPostData;
    ASSERT_EQ(posts.size(), home_test::kSeededPosts);
    std::size_t row = 0;
    for (std::size_t i = 0; i < posts.size(); ++i)
      if (posts[i]->imageURL && posts[i]->imageURL->size() > 1) row = i;
    posts[row]->create_date = 1.7e9;  // a fixed date on the card

    home->onAnnotationPushed(static_cast<int>(row));
    waitFor([&] { return home->viewProfile->postData == posts[row]; });
    waitFor([&] {
      return home->viewProfile->imageBG->image() && home->viewProfile->imageFace->image() &&
             !home->viewProfile->imageFace->stringLargeImageURL().value_or("").empty();
    });
    // Every pin's face has arrived.
    waitFor([&] {
      for (const auto& a : home->mapView->map->annotations()) {
        auto v = home->mapView->map->viewForAnnotation(a.get());
        if (!v || !v->image()) return false;
      }
      return true;
    });
    // A still card: the voice stopped at its start.
    VoiceManager::Instance()->stop();
    platform::RunLoop::main().runFor(0.3);
    EXPECT_TRUE(matches("home_map_card_" + language));
    Scene::setTopViewController(nullptr);
    delegate->window.reset();
    delegate.reset();
  }
}

TEST_F(HomeRender, LikeScreenWhileMeasuring) {
  signIn("render-like");
  auto home = launch();
  ASSERT_TRUE(home);
  platform::AudioDeviceOptions mic;
  mic.input.kind = platform::AudioInputOptions::Kind::Tone;
  mic.input.toneLevel = -9.9;
  platform::AudioSession::sharedInstance()->setDeviceOptions(mic);
  auto like = SceneVoiceLike::pushFor((*home->currentSectionObject->arrayPostData)[0], *home);
  ASSERT_TRUE(like);
  waitFor([&] { return !like->viewChecker->isHidden(); });
  // The meter's history fills with the steady level.
  platform::RunLoop::main().runFor(4);
  // The measuring time runs on while a request is on its way (the clock keeps the real pace
  // then): its line is left out.
  EXPECT_TRUE(matches("voice_like_measuring", {platform::Rect(40, 405, 240, 35)}));
  waitFor([] { return bool(platform::AlertView::topAlert()); });
  EXPECT_TRUE(matches("voice_like_result"));
  platform::AlertView::topAlert()->press(0);
  waitFor([&] { return home->navigationController()->topViewController() == home; });
}

}  // namespace
