/*
 * Tests a script-driven UI driver on a small form screen, with time moved by a manual loop clock
 * so timers and waits finish without real delay. A Driver is bound to a window. A ScriptRunner
 * parses line-based steps (type, tap, expect, press, drag, wait, wait-for, screenshot) and carries
 * them out through that Driver. It returns a result holding an ok flag, the failing line, a
 * message and screenshot paths. The alert registry, keyboard and first responder are process-wide,
 * so each test resets them before building its window and clears them afterwards. Further tests
 * cover RunScriptFile reporting to standard error, the keyboard following a focused field out of
 * the window, and the splitting of quoted script words.
 */
#include "Platform/ui/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// A small screen: a name field, a button that asks a question, and a list.
class Form : public ViewController, public AlertViewDelegate, public ScrollViewDelegate {
 public:
  std::shared_ptr<TextField> name;
  std::shared_ptr<Label> answer;
  std::shared_ptr<ScrollView> list;
  double lastOffset = 0;
  void viewDidLoad() override {
    auto v = view();
    name = std::make_shared<TextField>(Rect{20, 80, 280, 30});
    name->setAccessibilityIdentifier("name");
    name->setBorderStyle(TextField::BorderStyle::RoundedRect);
    name->setPlaceholder("Name");
    v->addSubview(name);
    auto ask = Button::withType(Button::Type::System, Rect{20, 120, 100, 30});
    ask->setTitle("Ask");
    // Captured weakly so the button's action does not keep the form alive; once the form is gone a
    // tap does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    ask->addTarget(
        this, "ask",
        [weak](Control&) {
          // weak_from_this yields a ViewController pointer, so it is cast back to Form to reach
          // the name field.
          auto self = std::static_pointer_cast<Form>(weak.lock());
          if (!self) return;
          // "NO" is the cancel button at index 0 and "YES" is index 1. Because the form is the
          // delegate, the chosen title lands in the answer label, which the scripts then check
          // with expect.
          std::make_shared<AlertView>("Hello " + self->name->text(), "Go on?",
                                      std::static_pointer_cast<AlertViewDelegate>(self), "NO",
                                      std::vector<std::string>{"YES"})
              ->show();
        },
        ControlEventTouchUpInside);
    v->addSubview(ask);
    answer = std::make_shared<Label>(Rect{20, 160, 280, 30});
    answer->setAccessibilityIdentifier("answer");
    v->addSubview(answer);
    list = std::make_shared<ScrollView>(Rect{0, 200, 320, 300});
    list->setAccessibilityIdentifier("list");
    list->setContentSize({320, 900});
    // shared_from_this needs the form to be owned by a shared_ptr already, which holds because
    // every test creates it with make_shared before the view loads.
    list->setDelegate(std::static_pointer_cast<Form>(shared_from_this()));
    // A child view as tall as the 900-point content gives drags something to scroll over the
    // 300-point-high list.
    list->addSubview(std::make_shared<View>(Rect{0, 0, 320, 900}));
    v->addSubview(list);
  }
  void clickedButtonAtIndex(AlertView& a, int i) override {
    answer->setText(a.buttonTitleAtIndex(i));
  }
  // Keeps where the drag left the list. A script step "drag id:list 0 -130" moves the finger up
  // 130 points, so this records 130.
  void scrollViewDidEndDragging(ScrollView& sv, bool) override {
    lastOffset = sv.contentOffset().y;
  }
};

// The form shown in a window of its own, with a driver and a script runner, on the manual clock.
class DriverOnForm : public ::testing::Test {
 protected:
  // Member initializers run in declaration order. The loop comes first, then the form, then this
  // window (built around the form), then the driver on the window, then the runner on the driver.
  static std::shared_ptr<Window> Show(const std::shared_ptr<Form>& form) {
    AlertView::resetRegistry();
    Keyboard::reset();
    auto window = std::make_shared<Window>();
    window->setRootViewController(NavigationController::withRoot(form));
    window->makeKeyAndVisible();
    return window;
  }
  testing_support::ManualLoop loop;
  std::shared_ptr<Form> form = std::make_shared<Form>();
  std::shared_ptr<Window> window = Show(form);
  Driver driver{window};
  // An empty screenshot folder, since these tests take no screenshots.
  ScriptRunner runner{driver, ""};
};

TEST(Driver, ScriptDrivesAScreenAndLeavesScreenshots) {
  testing_support::ManualLoop loop;
  AlertView::resetRegistry();
  Keyboard::reset();
  auto form = std::make_shared<Form>();
  auto window = std::make_shared<Window>();
  window->setRootViewController(NavigationController::withRoot(form));
  window->makeKeyAndVisible();
  Driver driver(window);
  // The process id keeps concurrent runs apart, and the folder is removed first so stale files
  // cannot count as screenshots.
  auto dir =
      std::filesystem::temp_directory_path() / ("tavri-driver-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ScriptRunner runner(driver, dir.string());
  // The script types into the field and taps Ask, which opens the alert. It presses YES, which
  // fills the answer, then drags the list up 130 points. A name without an extension ("asked") and
  // one with ".png" both yield a file.
  auto result = runner.run(R"(# fill in and ask
type id:name "Taro"
tap text:"Ask"
expect text:"Hello Taro"
screenshot asked
press "YES"
expect text:"YES"
drag id:list 0 -130
wait 1
screenshot done.png
)");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(form->answer->text(), "YES");
  EXPECT_EQ(form->lastOffset, 130);
  // Exactly one file per screenshot step, each large enough to hold real image data.
  ASSERT_EQ(result.screenshots.size(), 2u);
  for (auto& s : result.screenshots) EXPECT_GT(std::filesystem::file_size(s), 1000u) << s;

  // Failures name the line and the reason; a tap under an alert is refused.
  auto bad = runner.run("tap id:nothing\n");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.line, 1);
  EXPECT_NE(bad.message.find("no shown view id:nothing"), std::string::npos);
  // An alert with no delegate stays up, so the following tap lands under it and is refused.
  std::make_shared<AlertView>("Up", "", std::weak_ptr<AlertViewDelegate>{}, "OK")->show();
  auto blocked = runner.run("\n\ntap text:\"Ask\"\n");
  EXPECT_EQ(blocked.line, 3);
  EXPECT_NE(blocked.message.find("alert"), std::string::npos);
  // A screenshot path that climbs out of the folder is refused.
  EXPECT_FALSE(runner.run("screenshot ../escape.png").ok);
  // An unknown command fails the run.
  EXPECT_FALSE(runner.run("fly away").ok);
  // Setting KEEP_SCREENSHOTS leaves the files in place for a person to look at.
  if (!std::getenv("KEEP_SCREENSHOTS")) std::filesystem::remove_all(dir);
  AlertView::resetRegistry();
  // The typed-in field would otherwise stay the first responder into later tests.
  if (auto fr = View::currentFirstResponder()) fr->resignFirstResponder();
}

// A script file's outcome is printed for whoever ran it, even when the console lines go only to
// the application's log.
TEST(Driver, AScriptFilesOutcomeReachesStandardErrorWhateverTheLog) {
  testing_support::ManualLoop loop;
  const auto dir =
      std::filesystem::temp_directory_path() / ("tavri-script-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string script = (dir / "steps.txt").string();
  std::ofstream(script) << "wait 0.1\nexpect id:nothing\n";
  // Console lines go to a file here, and the outcome must still be printed to standard error.
  ASSERT_TRUE(SetLogDestination((dir / "console.log").string(), false));
  ::testing::internal::CaptureStderr();
  const int status = RunScriptFile(script, dir.string());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Restores the log destination so later tests print as before.
  SetLogDestination(std::nullopt, true);
  EXPECT_EQ(status, 1);
  EXPECT_NE(printed.find("failed at line 2"), std::string::npos) << printed;
  // A script that cannot be read fails, a folder given for it too (it holds no step to pass).
  for (const std::string& unread : {(dir / "missing.txt").string(), dir.string()}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunScriptFile(unread, dir.string()), 1) << unread;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Script " + unread + " failed at the start: cannot"), std::string::npos)
        << said;
  }
  std::filesystem::remove_all(dir);
}

// wait-for polls until the answer appears at 2 s (within its 5 s limit). wait-for-not then waits
// for the field to hide at 3 s, so the clock must have moved at least 3 s.
TEST_F(DriverOnForm, WaitForStepsWaitForAViewToComeOrGo) {
  const double start = loop.clock->monotonic();
  // The answer shows after 2 s; the field goes after 3 s.
  Timer::schedule(2, false, [&] { form->answer->setText("Later"); });
  Timer::schedule(3, false, [&] { form->name->setHidden(true); });
  auto result = runner.run("wait-for text:\"Later\" 5\nwait-for-not id:name\n");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_GE(loop.clock->monotonic() - start, 3.0);
  auto late = runner.run("wait-for id:nothing 1.5\n");
  EXPECT_FALSE(late.ok);
  EXPECT_NE(late.message.find("id:nothing not shown after 1.5 s"), std::string::npos)
      << late.message;
  // The answer label is shown and stays shown, so waiting 0.5 s for it to go fails.
  EXPECT_FALSE(runner.run("wait-for-not id:answer 0.5\n").ok);
  // The application ending during the last step (a closed window, a signal) is no pass.
  Timer::schedule(1, false, [] { RunLoop::main().stop(); });
  auto ended = runner.run("wait-for text:\"Never\" 60\n# the end\n");
  EXPECT_TRUE(ended.ok);
  EXPECT_EQ(ended.message, "the application ended during line 1");
}

TEST_F(DriverOnForm, ATapWaitsForItsViewToComeOutFromUnderASpinnerAndTellsOneCoveredForGood) {
  // Something over the button while the screen loads, gone after 3 s.
  auto cover = std::make_shared<View>(Rect{0, 0, 320, 568});
  // Added straight to the window, so it lies over the whole form.
  window->addSubview(cover);
  const double start = loop.clock->monotonic();
  Timer::schedule(3, false, [&] { cover->removeFromSuperview(); });
  // Single words need no quotes. The tap waits out the 3 s cover before acting, then YES is
  // pressed and checked.
  auto result = runner.run("tap text:Ask\npress YES\nwait-for text:YES 1\n");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_GE(loop.clock->monotonic() - start, 3.0);
  // Covered for good: told, once the wait is over.
  window->addSubview(cover);
  // With the cover left in place, the tap gives up and names what covers the button.
  auto covered = runner.run("tap text:Ask\n");
  EXPECT_FALSE(covered.ok);
  EXPECT_NE(covered.message.find("covered by"), std::string::npos) << covered.message;
  cover->removeFromSuperview();
}

TEST_F(DriverOnForm, OnlyShownViewsCountAndANumberIsATitleOnlyWhenAButtonHasIt) {
  // A header above the list's content, a row below what it shows, a label off the window.
  auto label = [&](const std::shared_ptr<View>& parent, const char* text, Rect frame) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    parent->addSubview(l);
  };
  // The header sits above the content at offset 0, and Row 12 at y 600 lies below the 300 points
  // the list shows. Beyond is at x 400, right of the 320-wide layout.
  label(form->list, "Pull to refresh", {0, -60, 320, 40});
  label(form->list, "Row 12", {0, 600, 320, 40});
  label(form->view(), "Beyond", {400, 300, 100, 30});
  // Puts the text "1" on screen, so that "press 1" below cannot be matched by on-screen text
  // alone.
  form->answer->setText("1 answer");
  for (const char* hidden : {"Pull to refresh", "Row 12", "Beyond"}) {
    SCOPED_TRACE(hidden);
    EXPECT_FALSE(driver.showsText(hidden));
  }
  // Dragging up 400 shows content from 400 to 700, which takes in Row 12 at 600 to 640.
  EXPECT_TRUE(runner.run("drag id:list 0 -400\nexpect text:\"Row 12\"\n").ok);

  // "1" is on screen, but no button is titled so: index 1 is pressed.
  EXPECT_TRUE(runner.run("tap text:\"Ask\"\npress 1\nexpect text:\"YES\"\n").ok);
  EXPECT_EQ(form->answer->text(), "YES");
  // A button titled "1" is pressed by its title.
  int pressed = -1;
  struct Keep : AlertViewDelegate {
    int* pressed;
    void clickedButtonAtIndex(AlertView&, int i) override { *pressed = i; }
  };
  auto keep = std::make_shared<Keep>();
  keep->pressed = &pressed;
  // The buttons are "Later" at 0, "3" at 1 and "1" at 2. "press 1" matches the title, so index 2
  // is reported rather than index 1.
  std::make_shared<AlertView>("Pick", "", keep, "Later", std::vector<std::string>{"3", "1"})
      ->show();
  auto picked = runner.run("press 1\n");
  EXPECT_TRUE(picked.ok) << picked.message;
  EXPECT_EQ(pressed, 2);
  // Clears the alert left up so it cannot block later tests.
  AlertView::resetRegistry();
}

TEST(Driver, AFocusedFieldLeavingTheWindowTakesTheKeyboardDown) {
  testing_support::ManualLoop loop;
  Keyboard::reset();
  auto form = std::make_shared<Form>();
  auto window = std::make_shared<Window>();
  window->setRootViewController(NavigationController::withRoot(form));
  window->makeKeyAndVisible();
  Driver driver(window);
  // Typing makes the field first responder and brings the keyboard up.
  ASSERT_TRUE(driver.type(form->name, "Taro"));
  ASSERT_TRUE(Keyboard::isVisible());
  // Another screen takes the window's root: the field is gone, and so is the keyboard.
  window->setRootViewController(std::make_shared<ViewController>());
  EXPECT_FALSE(form->name->isFirstResponder());
  EXPECT_FALSE(View::currentFirstResponder());
  EXPECT_FALSE(Keyboard::isVisible());
}

TEST(Driver, SplitsQuotedWords) {
  // Quoted words stay whole and keep escaped quotes. A prefix such as text: joined to a quoted
  // part comes out as one word without the quotes.
  EXPECT_EQ(SplitScriptLine(R"(type id:name "Ta \"ro\"" text:"a b")"),
            (std::vector<std::string>{"type", "id:name", "Ta \"ro\"", "text:a b"}));
  auto q = ViewQuery::parse("tag:3");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->kind, ViewQuery::Kind::Tag);
  // An unknown prefix gives no query.
  EXPECT_FALSE(ViewQuery::parse("name:x"));
}

}  // namespace
