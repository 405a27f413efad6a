/*
 * Drives the tutorial screen through its pages in English and Japanese. A Tutorial helper launches
 * the app, either as a first run or with the tutorial presented over a bare root screen. It feeds
 * drags and taps through the driver and advances the run loop so animations settle. The tests
 * check page order and contents, the sound page's pulse and voice, the first-run SceneFirst page,
 * the shorter settings variant with its Close button, and a golden screenshot of every page.
 */
#include <gtest/gtest.h>

#include "Interface/Scene/SceneFirst.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Interface/Scene/SubTutorialSoundPlay.h"
#include "Location/MyLocation.h"
#include "Platform/foundation/bundle.h"
#include "Platform/graphics/image.h"
#include "Platform/media/audio_player.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/page_view_controller.h"
#include "Platform/ui/readymade_pop_tip.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/storyboard.h"
#include "Services/NETBase.h"
#include "Services/UserDataManager.h"
#include "Voice/AudioManager.h"
#include "screens_fixture.h"
#include "support/app_env.h"
#include "support/golden.h"

using accounts_test::FindScreen;
using testing_support::AppEnv;

namespace {

struct Tutorial {
  // The language is set before launching so the app starts in it. Mode 0 is the first run. Any
  // other mode is handed to the scene's setMode before it is presented modally over a plain
  // controller, which is kept in base so a test can later see it dismissed.
  explicit Tutorial(const std::string& language, int mode = 0) {
    accounts_test::SetLanguage(language);
    if (mode == 0) {
      app = accounts_test::LaunchApp();
    } else {
      // Opened over another screen, as the settings do.
      app = accounts_test::LaunchApp();
      base = std::make_shared<platform::ViewController>();
      app->window->setRootViewController(base);
      auto nav = platform::Storyboard::named("Main_iPhone")
                     ->instantiateViewControllerWithIdentifier("SceneTutorial");
      std::dynamic_pointer_cast<platform::NavigationController>(nav)->viewControllers();
      FindScreen<SceneTutorial>(nav)->setMode(mode);
      base->presentViewController(nav, true);
    }
    tutorial = FindScreen<SceneTutorial>(app);
  }
  // The page scroller holds one page at a time, so its first controller is the page on screen;
  // null while none is loaded.
  std::shared_ptr<SubTutorialViewControl> page() const {
    auto pages = tutorial->viewControllers();
    return pages.empty() ? nullptr : std::dynamic_pointer_cast<SubTutorialViewControl>(pages[0]);
  }
  // A 200-point drag to the left moves forward, to the right back, and half a second of run loop
  // lets the page settle. The result is whether the shown page changed, so false means the swipe
  // was refused at an end.
  bool swipe(bool forward) {
    auto before = page();
    driver.drag(tutorial->view(), {forward ? -200.0 : 200.0, 0});
    env.runFor(0.5);
    return page() != before;
  }

  AppEnv env;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<platform::ViewController> base;
  std::shared_ptr<SceneTutorial> tutorial;
  platform::Driver driver;
};

}  // namespace

TEST(Tutorial, FirstRunPagesInOrderThenSceneFirst) {
  for (const std::string lang : {"en", "ja"}) {
    Tutorial t(lang);
    ASSERT_TRUE(t.tutorial) << lang;
    EXPECT_EQ(t.tutorial->pageControl()->numberOfPages(), 5);
    EXPECT_FALSE(t.tutorial->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(t.tutorial->navigationItem()->title(), NETBase::Localized("Tutorial"));
    const auto names = SceneTutorial::PictureNames();
    // Japanese picture names carry the jp marker, e.g. tutorial_jp01.png against tutorial_01.png.
    EXPECT_EQ(names[0], lang == "ja" ? "tutorial_jp01.png" : "tutorial_01.png");
    EXPECT_FALSE(t.swipe(false)) << "nothing before page 0";
    // Pages 0 to 2 are plain picture pages, and each swipe moves exactly one page, so page i shows
    // picture i.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(t.page()->pageIndex, i);
      EXPECT_EQ(t.page()->imageName, names[i]);
      EXPECT_EQ(t.page()->view()->backgroundColor(), SubTutorialViewControl::TutorialRed());
      ASSERT_TRUE(t.swipe(true));
    }
    auto sound = std::dynamic_pointer_cast<SubTutorialSoundPlay>(t.page());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->pageIndex, 3);
    EXPECT_EQ(SubTutorialSoundPlay::VoiceName(),
              lang == "ja" ? "TutorialVoice-jpn" : "TutorialVoice-eng");
    EXPECT_EQ(sound->view()->backgroundColor(), SubTutorialViewControl::TutorialRed());
    ASSERT_TRUE(t.swipe(true));
    // Index 4, the SceneFirst page, is the last, giving the first-run tutorial its 5 pages.
    auto first = std::dynamic_pointer_cast<SceneFirst>(t.page());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pageIndex, 4);
    EXPECT_EQ(first->view()->backgroundColor(), SubTutorialViewControl::TutorialRed());
    EXPECT_FALSE(t.swipe(true)) << "nothing after SceneFirst";
    EXPECT_TRUE(t.swipe(false));
    EXPECT_EQ(t.page()->pageIndex, 3);
  }
}

TEST(Tutorial, SoundPagePlaysPulsesAndStopsWhenLeft) {
  Tutorial t("en");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.swipe(true));
  }
  auto sound = std::dynamic_pointer_cast<SubTutorialSoundPlay>(t.page());
  ASSERT_TRUE(sound);
  EXPECT_TRUE(sound->isPulsing());
  ASSERT_TRUE(sound->tip && sound->tip->isShown());
  EXPECT_EQ(sound->tip->message(), NETBase::Localized("PleaseTap"));
  EXPECT_TRUE(sound->tip->disableTapToDismiss());
  // The face grows and shrinks smoothly, again and again, while the page is shown: what the
  // screen shows passes through the sizes between 1 and 1.4 times.
  bool grew = false, shrank = false, between = false;
  // 40 samples 0.05 s apart cover two seconds. The on-screen scale must come near both ends and
  // the middle, and never leave 1 to 1.4 beyond a 1e-9 rounding margin.
  for (int i = 0; i < 40; ++i) {
    t.env.runFor(0.05);
    const double a = sound->button->presentation().transform.a;
    grew = grew || a > 1.35;
    shrank = shrank || a < 1.05;
    between = between || (a > 1.1 && a < 1.3);
    EXPECT_TRUE(a >= 1.0 - 1e-9 && a <= 1.4 + 1e-9) << a;
  }
  EXPECT_TRUE(grew && shrank && between);
  EXPECT_TRUE(sound->isPulsing()) << "still pulsing after two seconds";
  EXPECT_EQ(sound->button->frame().width() > 0, true);

  // The first tap creates the manager's single player. The second tap, half a second later, is the
  // one checked for playback.
  ASSERT_TRUE(t.driver.tap(sound->button));
  EXPECT_EQ(sound->manager->count(), 1u);
  auto player = sound->manager->player();
  ASSERT_TRUE(player);
  const bool haveVoice = platform::Bundle::main()
                             ->pathForResource(SubTutorialSoundPlay::VoiceName(), "mp3")
                             .has_value();
  t.env.runFor(0.5);
  ASSERT_TRUE(t.driver.tap(sound->button));
  // Whether the voice file is bundled decides what can be checked: a rate above zero when it
  // plays, otherwise the player item's status.
  if (haveVoice) {
    EXPECT_GT(player->rate(), 0.0);
  } else {
    EXPECT_EQ(sound->manager->getPlayerItemStatus(0), 2);  // no voice: the item is unavailable
  }
  // Moving on to SceneFirst ends the pulse and the voice, and puts the button back to the identity
  // transform.
  ASSERT_TRUE(t.swipe(true));
  EXPECT_FALSE(sound->isPulsing());
  EXPECT_EQ(player->rate(), 0.0);  // leaving the page stops the voice
  EXPECT_EQ(sound->button->transform(), platform::AffineTransform());
}

TEST(Tutorial, SceneFirstFindsTheLocation) {
  Tutorial t("ja");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(t.swipe(true));
  }
  auto first = std::dynamic_pointer_cast<SceneFirst>(t.page());
  ASSERT_TRUE(first);
  EXPECT_TRUE(MyLocation::Instance());
  EXPECT_TRUE(t.driver.findById("firstCreateAccount"));
  EXPECT_TRUE(t.driver.findById("firstLogIn"));
}

TEST(Tutorial, FromTheSettingsFourPagesAndAClose) {
  // Mode 1 is the settings variant: four pages ending on the sound page, with a Close button where
  // the first run has none.
  Tutorial t("en", 1);
  ASSERT_TRUE(t.tutorial);
  EXPECT_EQ(t.tutorial->pageControl()->numberOfPages(), 4);
  auto close = t.tutorial->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->title(), NETBase::Localized("Close"));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.swipe(true));
  }
  auto sound = std::dynamic_pointer_cast<SubTutorialSoundPlay>(t.page());
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->pageIndex, SubTutorialViewControl::kLastPage);
  EXPECT_FALSE(t.swipe(true));
  EXPECT_FALSE(t.swipe(false));
  // Closing dismisses the tutorial from base, and the first-launch flag is expected to be still
  // set.
  ASSERT_TRUE(t.driver.tap(t.driver.findById("closeTutorial")));
  EXPECT_FALSE(t.base->presentedViewController());
  EXPECT_TRUE(UserDataManager::Instance()->mineData()->isFirstLaunch);
}

TEST(Tutorial, Goldens) {
  for (const std::string lang : {"en", "ja"}) {
    Tutorial t(lang);
    // Five shots per language, named tutorial_<lang>_page1 to page5. A swipe follows every shot
    // but the last.
    for (int i = 0; i < 5; ++i) {
      t.env.runFor(0.01);
      auto shot = platform::Renderer::renderScreen(*t.app->window);
      EXPECT_TRUE(testing_support::MatchesGolden(
          *shot, "tutorial_" + lang + "_page" + std::to_string(i + 1)));
      if (i < 4) {
        ASSERT_TRUE(t.swipe(true));
      }
    }
  }
}
