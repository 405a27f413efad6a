/*
 * Tests for the app's service helpers. They cover modal yes/no and OK alerts answered by pressing
 * the platform's top alert, and volume text. They also cover the Japanese-language check, file
 * listing by extension, the one-pixel color image, the gray activity overlay and the navigation
 * bar defaults. Each test makes an AppEnv first, whose clock and home folder the checks read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/ui/alert_view.h"
#include "Services/CustomAlertView.h"
#include "Services/CustomImage.h"
#include "Services/CustomString.h"
#include "Services/FileHelper.h"
#include "Services/Languages.h"
#include "support/app_env.h"

using testing_support::AppEnv;

// Runs once per button: the timer presses button 0 or 1 at 2.5 seconds while yesNoWithModal is
// still blocked, so an answer can only come back if the modal call keeps the loop running; index 1
// maps to yes.
TEST(CustomAlertView, ModalQuestionAnsweredWhileTheLoopSpins) {
  for (int pressed : {0, 1}) {
    AppEnv env;
    auto press = platform::Timer::schedule(2.5, false, [pressed] {
      platform::AlertView::topAlert()->press(pressed);
    });
    // start is taken after the timer is scheduled, so the measured time includes the 2.5 second
    // wait before the press.
    const double start = env.clock().monotonic();
    bool yes = std::make_shared<CustomAlertView>()->yesNoWithModal("Q", "sure?");
    EXPECT_EQ(yes, pressed == 1);
    EXPECT_LE(env.clock().monotonic() - start, 3.5);  // within a second of the press
  }
}

// okOnly shows a single OK button; okOnlyWithBlock must survive with no caller holding it and hand
// the pressed index to its block, and a null block is accepted.
TEST(CustomAlertView, OkOnlyFormsAndTheHandlerOwner) {
  AppEnv env;
  std::make_shared<CustomAlertView>()->okOnly("Error", "broken");
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
  EXPECT_TRUE(alert->press(0));

  int got = -1;
  {
    // Nobody holds the CustomAlertView: it must stay alive until the press.
    std::make_shared<CustomAlertView>()->okOnlyWithBlock("T", "M", [&](int i) { got = i; });
  }
  // The temporary shared_ptr is already gone here, so the alert still being on top shows it is
  // owned elsewhere until pressed.
  ASSERT_TRUE(platform::AlertView::topAlert());
  platform::AlertView::topAlert()->press(0);
  EXPECT_EQ(got, 0);

  // A null block must not stop the alert's button from being pressed.
  std::make_shared<CustomAlertView>()->okOnlyWithBlock("T", "M", nullptr);
  EXPECT_TRUE(platform::AlertView::topAlert()->press(0));
}

TEST(Utilities, VolumeTextLanguagesAndFileLists) {
  struct Case {
    int volume, max;
    const char* text;
  };
  // Below 1000 the number is printed as is (999); from 1000 it is divided by 1000 with trailing
  // zeros dropped (1500 gives 1.5k, 12345 gives 12.345k); a volume over max is clamped, so
  // 20000000 against 9999000 gives 9999k; zero gives 0.
  for (const Case& c : {Case{999, 9999000, "999"}, Case{1000, 9999000, "1k"},
                        Case{1500, 9999000, "1.5k"}, Case{12345, 9999000, "12.345k"},
                        Case{20000000, 9999000, "9999k"}, Case{0, 9999000, "0"}})
    EXPECT_EQ(CustomString::initWithVolumeAppendUnit(c.volume, c.max), c.text);

  AppEnv env;
  // Only the exact tag "ja" as the first preferred language counts: "ja-JP" and a list led by "en"
  // do not.
  for (auto [langs, ja] : std::vector<std::pair<std::string, bool>>{
           {R"(["ja"])", true}, {R"(["ja-JP"])", false}, {R"(["en", "ja"])", false}}) {
    // The options are parsed from JSON text and installed as current before each check, which is
    // what IsJapanese reads.
    platform::DeviceOptions::setCurrent(
        *platform::DeviceOptions::fromJSONText(R"({"preferred_languages": )" + langs + "}"));
    EXPECT_EQ(Languages::IsJapanese(), ja) << langs;
  }

  const std::string dir = env.home() + "/Voices";
  FileHelper helper;
  // A folder that is not there gives an empty optional, while an existing empty folder gives an
  // empty list.
  EXPECT_FALSE(helper.fileNamesAtDirectoryPath(dir, "mp3"));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(helper.fileNamesAtDirectoryPath(dir, "mp3")->size(), 0u);
  // The match is case sensitive and on the last suffix only, so b.MP3, c.mp3.bak and d.caf are all
  // left out.
  for (const char* name : {"a.mp3", "b.MP3", "c.mp3.bak", "d.caf"}) std::ofstream(dir + "/" + name) << "x";
  EXPECT_EQ(*helper.fileNamesAtDirectoryPath(dir, "mp3"), std::vector<std::string>{"a.mp3"});

  // A solid color yields a 1-by-1 image at scale 1.
  auto image = CustomImage::createImageFromColor(platform::Color(1, 0, 0, 1));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 1);
  EXPECT_EQ(image->scale(), 1);
}

#include "Services/UIGrayActivityIndicator.h"

TEST(UIGrayActivityIndicator, OneSpinnerAndTheParentsSizeAtCreation) {
  AppEnv env;
  auto parent = std::make_shared<platform::View>(platform::Rect(10, 20, 200, 100));
  auto overlay = UIGrayActivityIndicator::initWithParent(parent);
  // The overlay takes the parent's width and height at origin 0,0, not the parent's 10,20 offset.
  EXPECT_EQ(overlay->frame(), platform::Rect(0, 0, 200, 100));
  EXPECT_EQ(parent->subviews().back(), overlay);
  EXPECT_TRUE(overlay->isHidden());
  overlay->stopAnimating();  // never started: only hides
  // No spinner exists until the first start.
  EXPECT_FALSE(overlay->spinner());

  overlay->startAnimating();
  // Starting twice still leaves exactly one spinner subview.
  overlay->startAnimating();
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_DOUBLE_EQ(overlay->alpha(), 0.5);
  EXPECT_EQ(overlay->subviews().size(), 1u);
  EXPECT_TRUE(overlay->spinner()->isAnimating());

  // Resizing the parent later leaves the overlay at 200 wide: its size is taken once, at creation.
  parent->setFrame(platform::Rect(0, 0, 320, 568));
  EXPECT_EQ(overlay->frame().width(), 200);
  // Stopping keeps the spinner but halts it and hides the overlay.
  overlay->stopAnimating();
  EXPECT_TRUE(overlay->isHidden());
  EXPECT_FALSE(overlay->spinner()->isAnimating());
}

#include "Services/UIViewControllerAPP.h"

TEST(UIViewControllerAPP, NavigationDefaultAndTheTopScreensStatusBar) {
  AppEnv env;
  auto loose = std::make_shared<platform::ViewController>();
  UIViewControllerAPP::setNavigationDefault(*loose);  // no navigation controller: nothing happens
  auto screen = std::make_shared<platform::ViewController>();
  auto nav = std::make_shared<AppNavigationController>();
  nav->setViewControllers({screen}, false);
  // The call is made on the child screen, yet the colors land on the bar of the navigation
  // controller holding it.
  UIViewControllerAPP::setNavigationDefault(*screen);
  auto bar = nav->navigationBar();
  // The tint is the red 233, 58, 54 at full alpha, and title text is white.
  EXPECT_EQ(bar->barTintColor(), platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1.0));
  EXPECT_EQ(bar->titleTextAttributes()->foregroundColor, platform::Color(1, 1, 1, 1));
  // The top screen says what its status bar lies on: here the red bar, which keeps the light one;
  // a light top takes the dark one.
  EXPECT_EQ(nav->preferredStatusBarStyle(), screen->preferredStatusBarStyle());
  // StatusBarStyleOver picks light content over the red tint and the default style over a pale
  // cream.
  EXPECT_EQ(platform::StatusBarStyleOver(*bar->barTintColor()),
            platform::StatusBarStyle::LightContent);
  EXPECT_EQ(platform::StatusBarStyleOver(platform::Color(0.96, 0.93, 0.86, 1)),
            platform::StatusBarStyle::Default);
}
