/*
 * Checks the app's custom controls one behaviour at a time, each inside a fresh AppEnv. It covers
 * the date label's text per device language and local zone, where one-line text sits vertically,
 * and the taps of the toggle, share, user-name and menu buttons. It also covers the choice of
 * placeholder by language, and the outline label's drawing against a golden image. SetLanguage
 * sets the device language, and the LocalZone guard sets the zone; both are set before the control
 * under test is created, and LocalZone is undone when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/FloatingPlaceholderTextField.h"
#include "Interface/View/FloatingPlaceholderTextView.h"
#include "Interface/View/UIDateLabel.h"
#include "Interface/View/UIMenuButton.h"
#include "Interface/View/UIOutlineLabel.h"
#include "Interface/View/UIShareButton.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Interface/View/VerticallyAlignedLabel.h"
#include "Platform/foundation/device_options.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "support/app_env.h"
#include "support/golden.h"

using testing_support::AppEnv;

namespace {

// Replaces the device options with ones whose only preferred language is `lang`. The string is
// spliced into the JSON text unescaped, so it must not hold a quote or backslash, and the parse
// must succeed because its result is dereferenced.
void SetLanguage(const std::string& lang) {
  platform::DeviceOptions::setCurrent(
      *platform::DeviceOptions::fromJSONText(R"({"preferred_languages": [")" + lang + R"("]})"));
}

// Runs with the process's local zone fixed to `tz`, restoring it afterwards.
struct LocalZone {
  // Value of TZ before the override; meaningful only when `had` is true.
  std::string saved;
  // Whether TZ was set at all, so the destructor knows whether to restore it or remove it.
  bool had;
  // Records TZ before overriding it. tzset makes the C library re-read TZ, so local-time
  // conversions use the new zone straight away.
  explicit LocalZone(const char* tz) {
    const char* s = std::getenv("TZ");
    had = s != nullptr;
    if (had) saved = s;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Puts back the saved value, or removes TZ if there was none, so the zone does not carry into
  // later tests. tzset runs again to refresh the cached zone.
  ~LocalZone() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

}  // namespace

// JST-9 is POSIX notation for nine hours ahead of UTC, so 18:07 on Saturday the 3rd becomes 03:07
// on Sunday the 4th. The weekday name follows the language.
TEST(UIDateLabel, ServiceFormatInDeviceLanguageAndZone) {
  struct Case {
    const char* lang;
    const char* tz;
    const char* expected;
  } cases[] = {
      {"en", "UTC0", "2014.05.03 (Sat) 18:07"},
      {"ja", "UTC0", "2014.05.03 (土) 18:07"},
      {"en", "JST-9", "2014.05.04 (Sun) 03:07"},
  };
  for (const auto& c : cases) {
    // Language and zone are set before the label is created. LocalZone is declared after env, so
    // it is undone first.
    AppEnv env;
    SetLanguage(c.lang);
    LocalZone zone(c.tz);
    UIDateLabel label;
    label.setDate(1399140420);  // 2014-05-03 18:07 UTC
    EXPECT_EQ(label.text(), c.expected) << c.lang << " " << c.tz;
  }
}

TEST(VerticallyAlignedLabel, PlacesOneLineTopMiddleOrBottom) {
  AppEnv env;
  auto probe = std::make_shared<VerticallyAlignedLabel>(platform::Rect(0, 0, 200, 100));
  probe->setText("Hello");
  // Middle (2) is the default before any alignment is set.
  EXPECT_EQ(probe->verticalAlignment(), 2);
  const platform::Rect bounds(0, 10, 200, 100);
  // The bounds start at y 10 and are 100 high. For text height h, top gives y 10, bottom gives 110
  // - h and middle gives 10 + (100 - h) / 2.
  const double h = probe->textRectForBounds(bounds, 1).height();
  ASSERT_GT(h, 0);
  ASSERT_LT(h, 100);
  // Alignments 0 and 7 are outside top, middle and bottom (1, 2, 3) and are expected to fall back
  // to the middle.
  struct Case {
    int alignment;
    double y;
  } cases[] = {{1, 10},
               {2, 10 + (100 - h) / 2},
               {3, 110 - h},
               {0, 10 + (100 - h) / 2},
               {7, 10 + (100 - h) / 2}};
  for (const auto& c : cases) {
    probe->setVerticalAlignment(c.alignment);
    EXPECT_DOUBLE_EQ(probe->textRectForBounds(bounds, 1).y(), c.y) << c.alignment;
  }
}

TEST(UIToggleButton, EachTapFlipsOnceAlongsideTheScreensOwnAction) {
  AppEnv env;
  auto button = std::make_shared<UIToggleButton>(platform::Rect(0, 0, 80, 30));
  button->InitializeString("Play all", "Stop");
  button->InitializeString("Play all", "Stop");  // set up twice: still one flip per tap
  int screenActions = 0;
  // The screen's own action is added beside the button's flip. Both must run on each tap, so
  // screenActions ends at 2.
  button->addTarget(
      &screenActions, "onPlayAll:", [&](platform::Control&) { ++screenActions; },
      platform::ControlEventTouchUpInside);
  // If the repeated set-up had registered its flip twice, this tap would flip twice and leave the
  // button unselected.
  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_TRUE(button->isSelected());
  EXPECT_EQ(button->currentTitle(), "Stop");
  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_FALSE(button->isSelected());
  EXPECT_EQ(screenActions, 2);
}

TEST(UIShareButton, GreyWhenOffTargetColourWhenOn) {
  AppEnv env;
  // Samples the top-left pixel of a state's background image. A missing image yields clear, so the
  // colour checks fail instead of crashing.
  auto pixel = [](const std::shared_ptr<platform::Image>& img) {
    return img ? img->pixelAt(0, 0) : platform::Color::clear();
  };
  auto button = std::make_shared<UIShareButton>(platform::Rect(0, 0, 80, 30));
  button->layoutWithShareType(1);
  EXPECT_EQ(button->layer().cornerRadius, 4);
  EXPECT_TRUE(button->clipsToBounds());
  const auto off = pixel(button->backgroundImageForState(platform::ControlStateNormal));
  const auto on = pixel(button->backgroundImageForState(platform::ControlStateSelected));
  // Channels are scaled to 0–255 and given a tolerance of 0.6, which allows for 8-bit rounding.
  EXPECT_NEAR(off.r * 255, 194, 0.6);
  EXPECT_NEAR(on.r * 255, 83, 0.6);
  EXPECT_NEAR(on.g * 255, 124, 0.6);
  EXPECT_NEAR(on.b * 255, 190, 0.6);
  button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_TRUE(button->isSelected());

  // Share type 5 gets no selected background and no toggle.
  auto other = std::make_shared<UIShareButton>(platform::Rect(0, 0, 80, 30));
  other->layoutWithShareType(5);
  EXPECT_FALSE(other->backgroundImageForState(platform::ControlStateSelected));
  other->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_FALSE(other->isSelected());  // no toggle set up for an unknown target
  // Menu buttons use a larger corner radius, 8 against the share button's 4.
  EXPECT_EQ(UIMenuButton().layer().cornerRadius, 8);
}

TEST(UIUserNameLabel, OneRecognizerAndTapPushesLastIdOntoRootStack) {
  AppEnv env;
  auto tracker = platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
  auto app = platform::Application::shared();
  // The label reaches the navigation stack through the shared application's delegate window, so
  // the delegate, the window and its navigation root are wired before the tap.
  auto delegate = std::make_shared<AppDelegate>();
  app->setDelegate(delegate);
  delegate->window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
  auto home = std::make_shared<platform::ViewController>();
  auto nav = platform::NavigationController::withRoot(home);
  delegate->window->setRootViewController(nav);

  auto label = std::make_shared<UIUserNameLabel>(platform::Rect(0, 0, 100, 20));
  // Setting a name twice must not add a second recognizer, and the tap uses the id from the last
  // call, u2.
  label->setName("Aki", "u1");
  label->setName("Mio", "u2");
  EXPECT_EQ(label->gestureRecognizers().size(), 1u);
  EXPECT_TRUE(label->isUserInteractionEnabled());
  label->tapGesture();
  auto profile = std::dynamic_pointer_cast<SceneProfile>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->userID(), "u2");

  // A root that is not a navigation stack takes no profile.
  delegate->window->setRootViewController(std::make_shared<platform::ViewController>());
  label->tapGesture();
  // The stack still holds only the root and the one profile pushed earlier.
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  // Detaches the delegate from the process-wide application so it does not reach later tests.
  app->setDelegate(nullptr);
}

TEST(FloatingPlaceholders, JapanesePlaceholderOnlyOnJapaneseDevicesWhenSet) {
  struct Case {
    const char* lang;
    bool withJapanese;
    const char* expected;
  } cases[] = {{"en", true, "Name"}, {"ja", true, "名前"}, {"ja", false, "Name"}};
  for (const auto& c : cases) {
    AppEnv env;
    SetLanguage(c.lang);
    auto field = std::make_shared<FloatingPlaceholderTextField>(platform::Rect(0, 0, 200, 40));
    auto view = std::make_shared<FloatingPlaceholderTextView>(platform::Rect(0, 0, 200, 80));
    for (platform::View* v :
         {static_cast<platform::View*>(field.get()), static_cast<platform::View*>(view.get())}) {
      // Keys are set the way a nib would set them, before awakeFromNib, for both the field and the
      // view.
      v->setValueForKey("placeholder", "Name");
      if (c.withJapanese) v->setValueForKey("placeholder_jpn", "名前");
      v->awakeFromNib();
    }
    EXPECT_EQ(field->placeholder(), c.expected) << c.lang << c.withJapanese;
    EXPECT_EQ(view->placeholder(), c.expected) << c.lang << c.withJapanese;
  }
}

TEST(UIOutlineLabel, OutlineUnderFilledText) {
  AppEnv env;
  auto label = std::make_shared<UIOutlineLabel>(platform::Rect(0, 0, 120, 40));
  label->setBackgroundColor(platform::Color(0.4, 0.6, 0.9, 1));
  label->setText("Tavri 3");
  label->setFont(platform::Font::boldSystemFont(24));
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setTextColor(platform::Color::white());
  // Outline colour and width are set by key, as a nib would set them.
  label->setValueForKey("OutlineColor", platform::Color(0, 0, 0, 1));
  label->setValueForKey("OutlineWidth", 3);
  auto img = platform::Renderer::renderView(*label);
  ASSERT_TRUE(img);
  // The rendered label must match the stored outline_label golden image.
  EXPECT_TRUE(testing_support::MatchesGolden(*img, "outline_label"));
  EXPECT_EQ(label->textColor(), platform::Color::white());  // the fill colour is restored
}
