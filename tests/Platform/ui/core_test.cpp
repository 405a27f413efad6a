/*
 * Exercises the platform UI core: view hit-testing, subview ordering, frame observers and
 * autoresizing, then view-controller appearance order under windows, presentation and navigation
 * stacks, navigation-bar layout and localisation, alerts, storyboards and application state
 * changes. The UiCore fixture resets the shared application, alert registry, storyboards and
 * navigation-bar appearance before each test, so singletons set in one test do not reach the next.
 * Recorder subclasses append named lifecycle events to a fixture-owned log, and each test compares
 * that log against the exact order it expects. Language swaps the device's preferred language for
 * one scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "Platform/foundation/device_options.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// ---------------------------------------------------------------- hit-testing

struct HitCase {
  // Shown in the failure trace so a failing row of the table can be identified.
  const char* name;
  bool hidden;
  double alpha;
  bool interaction;
  // Whether a tap at (20, 20), inside the child, should land on the child rather than on the root.
  bool childTakes;
};

TEST(HitTest, RulesTable) {
  // Each row changes one property of an otherwise hittable child. The alpha rows bracket the
  // cutoff: 0.0099 makes the child skipped, while exactly 0.01 still takes the hit.
  const HitCase cases[] = {
      {"plain", false, 1.0, true, true},
      {"hidden", true, 1.0, true, false},
      {"alpha just below 0.01", false, 0.0099, true, false},
      {"alpha at 0.01", false, 0.01, true, true},
      {"interaction off", false, 1.0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<View>(Rect{10, 10, 50, 50});
    root->addSubview(child);
    child->setHidden(c.hidden);
    child->setAlpha(c.alpha);
    child->setUserInteractionEnabled(c.interaction);
    auto hit = root->hitTest({20, 20});
    // A skipped child does not make the point miss; the root itself is returned because the point
    // is still inside its bounds.
    EXPECT_EQ(hit.get(), c.childTakes ? child.get() : root.get());
  }
}

TEST(HitTest, TopmostSubviewWinsAndOutsideBoundsMisses) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto a = std::make_shared<View>(Rect{0, 0, 60, 60});
  auto b = std::make_shared<View>(Rect{30, 30, 60, 60});
  root->addSubview(a);
  root->addSubview(b);
  // Both a (0..60) and b (30..90) contain (40, 40); b was added last, so it is in front and wins.
  EXPECT_EQ(root->hitTest({40, 40}).get(), b.get());
  root->bringSubviewToFront(a.get());
  EXPECT_EQ(root->hitTest({40, 40}).get(), a.get());
  // A grandchild sticking out of its parent is not reached outside the parent's bounds.
  auto g = std::make_shared<View>(Rect{50, 50, 40, 40});
  a->addSubview(g);
  // Here g spans 50..90 in a's coordinates, which are root coordinates because a sits at the
  // origin. (95, 95) lies in none of a, b or g, so only the root is left to take it.
  EXPECT_EQ(root->hitTest({95, 95}).get(), root.get());
  // (55, 55) is inside a, which is now in front, and inside g, so the deepest view, g, is
  // returned.
  EXPECT_EQ(root->hitTest({55, 55}).get(), g.get());
  // A point outside the root's own bounds gives no view at all, not the root.
  EXPECT_EQ(root->hitTest({150, 10}), nullptr);
}

// Subviews taken out, put in, moved between parents and reordered in a scattered order keep
// the order a plain list would have, whether read after every step or only at the end.
TEST(View, SubviewOrderFollowsEveryChangeLikeAPlainList) {
  // Each pass of this loop replays the same seeded sequence, once checking both parents after
  // every step and once only every 500 steps. Any deferred bookkeeping inside View therefore has
  // to come out the same either way.
  for (bool readEachStep : {true, false}) {
    SCOPED_TRACE(readEachStep ? "read each step" : "read at the end");
    auto a = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto b = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<std::shared_ptr<View>> views;
    for (int i = 0; i < 60; ++i) views.push_back(std::make_shared<View>(Rect{0, 0, 1, 1}));
    std::vector<View*> la, lb;  // the expected lists of a and b
    // A view has at most one parent, so any move first removes it from both expected lists, even
    // when it is going to the other parent.
    auto drop = [&](View* v) {
      std::erase(la, v);
      std::erase(lb, v);
    };
    auto ids = [](const std::vector<std::shared_ptr<View>>& subs) {
      std::vector<View*> out;
      for (auto& s : subs) out.push_back(s.get());
      return out;
    };
    // A fixed seed keeps the 2000-step sequence the same on every run, so a failing step number
    // can be reproduced.
    std::mt19937 rng(7);
    for (int step = 0; step < 2000; ++step) {
      auto& sv = views[rng() % views.size()];
      View* v = sv.get();
      const bool toA = rng() % 2 == 0;
      auto& parent = toA ? a : b;
      auto& list = toA ? la : lb;
      switch (rng() % 6) {
        // Removal gets two of the six outcomes, which keeps the parents from filling up with all
        // 60 views.
        case 0:
        case 1:
          drop(v);
          sv->removeFromSuperview();
          break;
        case 2:
          drop(v);
          list.push_back(v);
          parent->addSubview(sv);
          break;
        case 3: {
          // insertSubview counts positions in the list before the view leaves it.
          const std::size_t index = rng() % (list.size() + 2);
          auto at = std::find(list.begin(), list.end(), v);
          std::size_t to = index;
          // Example: with list [x, v, y] and index 3, v sits at 1. Its removal shifts later slots
          // down, so to becomes 2 and v ends after y, giving [x, y, v]. An index at or before v's
          // own slot needs no shift.
          if (at != list.end() && index > std::size_t(at - list.begin())) --to;
          drop(v);
          list.insert(list.begin() + std::ptrdiff_t(std::min(to, list.size())), v);
          parent->insertSubview(sv, index);
          break;
        }
        case 4:
          // Bringing a view that is not a child of this parent to the front must leave both lists
          // unchanged, so the expected list only changes when v is already present.
          if (std::find(list.begin(), list.end(), v) != list.end()) {
            std::erase(list, v);
            list.push_back(v);
          }
          parent->bringSubviewToFront(v);
          break;
        default:
          // sendSubviewToBack follows the same rule: it has no effect on a view that is not a
          // child of this parent.
          if (std::find(list.begin(), list.end(), v) != list.end()) {
            std::erase(list, v);
            list.insert(list.begin(), v);
          }
          parent->sendSubviewToBack(v);
          break;
      }
      if (readEachStep || step % 500 == 499) {
        ASSERT_EQ(ids(a->subviews()), la) << "step " << step;
        ASSERT_EQ(ids(b->subviews()), lb) << "step " << step;
      }
    }
    // After all steps, every view's superview must agree with whichever expected list holds it,
    // and must be null when neither list does.
    for (auto& v : views) {
      View* sup = v->superview().get();
      bool inA = std::find(la.begin(), la.end(), v.get()) != la.end();
      bool inB = std::find(lb.begin(), lb.end(), v.get()) != lb.end();
      EXPECT_EQ(sup, inA ? a.get() : inB ? b.get() : nullptr);
    }
  }
}

TEST(View, FrameObserverSeesOldAndNewAndConversionFollowsBounds) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
  auto v = std::make_shared<View>(Rect{10, 20, 100, 50});
  root->addSubview(v);
  std::vector<std::pair<Rect, Rect>> seen;
  auto id = v->addFrameObserver([&](const Rect& o, const Rect& n) { seen.push_back({o, n}); });
  // A height of 29.3 checks that fractional sizes reach the observer unrounded.
  v->setFrame({10, 20, 100, 29.3});
  // Moving the center is also a frame change and is reported. Its old/new pair is the second
  // entry, and the new rect's center must be exactly (60, 100).
  v->setCenter({60, 100});
  v->removeFrameObserver(id);
  // The observer was removed, so this change is not recorded and seen stays at two entries.
  v->setFrame({0, 0, 1, 1});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, (Rect{10, 20, 100, 50}));
  EXPECT_EQ(seen[0].second, (Rect{10, 20, 100, 29.3}));
  EXPECT_EQ(seen[1].second.center(), (Point{60, 100}));

  v->setFrame({10, 20, 100, 50});
  root->setBounds({0, 100, 320, 568});  // scrolled down by 100
  // v's origin (0, 0) is (10, 20) in root's content space. Subtracting the root's bounds origin
  // (0, 100) gives (10, -80), and the root's frame sits at the origin.
  EXPECT_EQ(v->convertPoint({0, 0}, nullptr), (Point{10, -80}));
  // The reverse conversion must undo the same offset and return to v's origin.
  EXPECT_EQ(v->convertPointFrom({10, -80}, nullptr), (Point{0, 0}));
}

TEST(View, AutoresizingFollowsSuperview) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto v = std::make_shared<View>(Rect{10, 10, 80, 20});
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
  root->addSubview(v);
  root->setFrame({0, 0, 200, 150});
  // The root grows by 100 in width and 50 in height. The flexible width takes all 100 (80 to 180,
  // x stays 10), and the flexible top margin takes all 50 (y 10 to 60, height stays 20).
  EXPECT_EQ(v->frame(), (Rect{10, 60, 180, 20}));
}

// ---------------------------------------------------------------- lifecycle

class Recorder : public ViewController {
 public:
  // log is a borrowed pointer to the fixture's vector, which must outlive every Recorder that
  // writes to it.
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_->push_back(name_ + ".load"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class UiCore : public ::testing::Test {
 protected:
  void SetUp() override {
    // These resets run before each test because the shared application, the alert registry, named
    // storyboards and the bar appearance otherwise keep state between tests.
    Application::resetShared();
    AlertView::resetRegistry();
    Storyboard::resetAll();
    NavigationBar::resetAppearance();
  }
  testing_support::ManualLoop loop;
  std::vector<std::string> log;
  std::shared_ptr<Recorder> make(const std::string& n) {
    return std::make_shared<Recorder>(n, &log);
  }
};

TEST_F(UiCore, WindowPresentDismissOrderAndChain) {
  auto window = std::make_shared<Window>();
  auto a = make("A");
  window->setRootViewController(a);
  window->makeKeyAndVisible();
  EXPECT_EQ(log, (std::vector<std::string>{"A.load", "A.willAppear", "A.didAppear"}));
  EXPECT_TRUE(window->isKeyWindow());

  log.clear();
  auto b = make("B");
  bool done = false;
  // The completion has already run by the next line without the loop being pumped, so an animated
  // presentation finishes within the call.
  a->presentViewController(b, true, [&] { done = true; });
  EXPECT_TRUE(done);
  // The outgoing screen's willDisappear comes before the incoming screen loads, and both "did"
  // events follow both "will" events.
  EXPECT_EQ(log, (std::vector<std::string>{"A.willDisappear", "B.load", "B.willAppear",
                                           "A.didDisappear", "B.didAppear"}));
  EXPECT_EQ(a->presentedViewController(), b);
  EXPECT_EQ(b->presentingViewController(), a);
  EXPECT_EQ(window->topViewController(), b);
  EXPECT_EQ(b->view()->window(), window);
  // A view controller hidden by a presentation has its view out of the window.
  EXPECT_EQ(a->view()->window(), nullptr);

  // A second presentation from the same context is refused.
  auto c = make("C");
  // a is already presenting b, so this request is refused and leaves b in place.
  a->presentViewController(c, false);
  EXPECT_EQ(a->presentedViewController(), b);

  log.clear();
  b->dismissViewController(true);  // the presented screen asks its presenter
  EXPECT_EQ(log, (std::vector<std::string>{"B.willDisappear", "A.willAppear", "B.didDisappear",
                                           "A.didAppear"}));
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(b->presentingViewController(), nullptr);
  EXPECT_EQ(a->view()->window(), window);
}

TEST_F(UiCore, NavigationPushPopOrderAndChildPresentation) {
  auto window = std::make_shared<Window>();
  auto root = make("R");
  auto nav = NavigationController::withRoot(root);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  EXPECT_EQ(log, (std::vector<std::string>{"R.load", "R.willAppear", "R.didAppear"}));
  EXPECT_EQ(root->navigationController(), nav);

  log.clear();
  auto d = make("D");
  nav->pushViewController(d, true);
  // The second push of the same controller adds no entry and logs nothing, so the stack stays at
  // two.
  nav->pushViewController(d, true);  // already there: ignored
  EXPECT_EQ(log, (std::vector<std::string>{"R.willDisappear", "D.load", "D.willAppear",
                                           "R.didDisappear", "D.didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->navigationBar()->backButtonTitle(), "Back");
  // The pushed view is laid out below a 64-point bar and fills the remaining 568 - 64 = 504
  // points.
  EXPECT_EQ(d->view()->frame(), (Rect{0, 64, 320, 504}));

  // A screen inside the stack presents for the whole navigation controller.
  log.clear();
  auto m = make("M");
  d->presentViewController(m, false);
  // The presentation is made by the navigation controller that contains d, not by d itself.
  EXPECT_EQ(nav->presentedViewController(), m);
  EXPECT_EQ(m->presentingViewController(), nav);
  EXPECT_EQ(log, (std::vector<std::string>{"D.willDisappear", "M.load", "M.willAppear",
                                           "D.didDisappear", "M.didAppear"}));
  log.clear();
  // d is not the presenter here, but it can still dismiss what its navigation controller
  // presented.
  d->dismissViewController(false);
  EXPECT_EQ(log, (std::vector<std::string>{"M.willDisappear", "D.willAppear", "M.didDisappear",
                                           "D.didAppear"}));

  log.clear();
  // The bar's back button pops the top screen with the same appearance order as a direct pop.
  nav->navigationBar()->pressBack();
  EXPECT_EQ(log, (std::vector<std::string>{"D.willDisappear", "R.willAppear", "D.didDisappear",
                                           "R.didAppear"}));
  // With only the root left, pop refuses and returns null instead of emptying the stack.
  EXPECT_EQ(nav->popViewController(true), nullptr);  // the root stays
  EXPECT_EQ(d->navigationController(), nullptr);
}

// The device's language for one test; English again afterwards.
struct Language {
  // The device is given a single preferred language; the destructor puts default options back when
  // the scope ends.
  explicit Language(const std::string& lang) {
    DeviceOptions d;
    d.preferredLanguages = {lang};
    DeviceOptions::setCurrent(d);
  }
  ~Language() { DeviceOptions::setCurrent(DeviceOptions{}); }
};

std::shared_ptr<View> BarView(NavigationBar& bar, const std::string& id) {
  // Forces pending layout first, so the frames and titles found reflect the titles set just
  // before. Returns null when no subview carries the identifier.
  bar.layoutIfNeeded();
  for (auto& v : bar.subviews())
    if (v->accessibilityIdentifier() == id) return v;
  return nullptr;
}

TEST_F(UiCore, NavigationBarKeepsTheTitleWholeAndShortensTheBackButton) {
  // Each row gives the title of the screen underneath, the pushed title, and the back-button text
  // expected once the bar has made room.
  const struct {
    const char* lang;
    const char* previous;  // the title of the screen below
    const char* title;
    const char* back;
  } cases[] = {
      {"en", "Home", "Detail", "\u2039 Home"},
      {"en", "How to use this application", "Log in", "\u2039 Back"},
      {"ja", "マイページにいる人のフォロー", "フォロワー", "\u2039 戻る"},
      {"ja", "", "設定", "\u2039 戻る"},
      {"en", "Home", "A title long enough to take the bar", "\u2039"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Language language(c.lang);
    auto window = std::make_shared<Window>();
    auto root = make("R");
    // An empty previous title leaves the root untitled, which falls back to the language's own
    // back word.
    if (*c.previous) root->setTitle(std::string(c.previous));
    auto nav = NavigationController::withRoot(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto top = make("T");
    top->setTitle(std::string(c.title));
    nav->pushViewController(top, false);
    auto& bar = *nav->navigationBar();
    // Marks the bar dirty after the push so BarView's layoutIfNeeded recomputes it with the new
    // titles.
    bar.setNeedsLayout();
    auto back = std::dynamic_pointer_cast<Button>(BarView(bar, "back"));
    auto title = std::dynamic_pointer_cast<Label>(BarView(bar, "navigation.title"));
    ASSERT_TRUE(back && title);
    EXPECT_EQ(back->currentTitle().value_or(""), c.back);
    EXPECT_GE(back->frame().width(), back->sizeThatFits({0, 0}).width) << "the back title whole";
    // The back button must end before the title starts, so the two never overlap.
    EXPECT_LE(back->frame().maxX(), title->frame().x());
    // In the last row the bare chevron means the long title filled the bar, so the title's full
    // width is only required in the other rows.
    if (std::string(c.back) != "\u2039") {
      EXPECT_GE(title->frame().width(), title->sizeThatFits({0, 0}).width) << "the title whole";
    }
  }
}

TEST_F(UiCore, SystemBarItemsTakeTheDevicesLanguage) {
  using Item = BarButtonItem::SystemItem;
  // Language tags match regardless of case, region suffix or '-' versus '_' separator, and an
  // unsupported language such as fr falls back to English.
  const struct {
    const char* lang;
    Item item;
    const char* title;
  } cases[] = {{"en", Item::Done, "Done"},
               {"ja", Item::Done, "完了"},
               {"ja-JP", Item::Cancel, "キャンセル"},
               {"JA_jp", Item::Done, "完了"},
               {"fr", Item::Cancel, "Cancel"}};
  for (const auto& c : cases) {
    Language language(c.lang);
    EXPECT_EQ(BarButtonItem::withSystemItem(c.item)->title(), c.title) << c.lang;
  }
}

TEST_F(UiCore, NavigationBarAppearanceIsTheDefault) {
  // Values set on the shared appearance become the starting colours of bars created afterwards;
  // SetUp's reset keeps them from leaking.
  NavigationBar::appearance().barTintColor = Color::rgb255(233, 58, 54);
  NavigationBar::appearance().tintColor = Color::white();
  auto nav = NavigationController::withRoot(make("R"));
  EXPECT_EQ(nav->navigationBar()->barTintColor(), Color::rgb255(233, 58, 54));
  EXPECT_EQ(nav->navigationBar()->tintColor(), Color::white());
  // A per-bar setter overrides the appearance default for that bar only.
  nav->navigationBar()->setBarTintColor(Color::black());
  EXPECT_EQ(nav->navigationBar()->barTintColor(), Color::black());
}

// ---------------------------------------------------------------- alerts

class AlertRecorder : public AlertViewDelegate {
 public:
  std::vector<std::string> calls;
  void clickedButtonAtIndex(AlertView& a, int i) override {
    // Recording whether an alert is still on top shows the click is delivered before the alert is
    // removed from the registry.
    calls.push_back("clicked " + std::to_string(i) +
                    " visible=" + (AlertView::topAlert() ? "1" : "0"));
  }
  void didDismissWithButtonIndex(AlertView& a, int i) override {
    calls.push_back("dismissed " + std::to_string(i));
  }
};

TEST_F(UiCore, AlertPressByTitleAndIndex) {
  auto d = std::make_shared<AlertRecorder>();
  auto alert =
      std::make_shared<AlertView>("Title", "Message", d, "NO", std::vector<std::string>{"YES"});
  // The cancel button takes index 0 and other buttons follow it, so "YES" is index 1.
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  alert->show();
  // Showing an alert that is already shown does not add a second registry entry.
  alert->show();
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  alert.reset();  // the registry keeps a shown alert alive
  auto shown = AlertView::topAlert();
  ASSERT_TRUE(shown);
  // Index 2 does not exist among two buttons, so the press is refused and nothing is recorded.
  EXPECT_FALSE(shown->press(2));
  EXPECT_TRUE(shown->pressButtonWithTitle("YES"));
  EXPECT_EQ(d->calls, (std::vector<std::string>{"clicked 1 visible=1", "dismissed 1"}));
  EXPECT_EQ(AlertView::topAlert(), nullptr);
  // After dismissal the alert is out of the registry and further presses are refused.
  EXPECT_FALSE(shown->press(0));  // gone: no second press

  // A delegate that went away is not called; the press still dismisses.
  auto gone = std::make_shared<AlertRecorder>();
  auto a2 =
      std::make_shared<AlertView>("T", "M", gone, std::nullopt, std::vector<std::string>{"OK"});
  a2->show();
  gone.reset();
  EXPECT_TRUE(a2->press(0));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

// ---------------------------------------------------------------- storyboard

TEST_F(UiCore, StoryboardScenesAndPlaceholder) {
  // named returns the same storyboard for the same name, so the scene registered on sb is found
  // through a second named call.
  auto sb = Storyboard::named("Main_iPhone");
  int built = 0;
  sb->registerScene("SceneHome", [&] {
    built++;
    return NavigationController::withRoot(std::make_shared<ViewController>());
  });
  sb->setInitialScene("SceneHome");
  auto home =
      Storyboard::named("Main_iPhone")->instantiateViewControllerWithIdentifier("SceneHome");
  // Each instantiation calls the registered factory; built counts that one call.
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<NavigationController>(home));
  EXPECT_EQ(home->storyboard(), sb);
  EXPECT_TRUE(
      std::dynamic_pointer_cast<NavigationController>(sb->instantiateInitialViewController()));

  // An identifier with no registered scene yields a placeholder controller instead of null.
  auto ph = sb->instantiateViewControllerWithIdentifier("SceneActivity");
  auto placeholder = std::dynamic_pointer_cast<PlaceholderViewController>(ph);
  ASSERT_TRUE(placeholder);
  // Loading the view builds the placeholder's label, which shows the identifier.
  ph->view();
  EXPECT_EQ(placeholder->label()->text(), "SceneActivity");
  EXPECT_EQ(ph->storyboardIdentifier(), "SceneActivity");
}

TEST_F(UiCore, SeguePushesInStackOrPresents) {
  auto sb = Storyboard::named("Main_iPhone");
  sb->registerSegue("toEdit", "SceneAccountEdit", Storyboard::SegueKind::Push);
  sb->registerSegue("toLogin", "SceneSNSLogIn", Storyboard::SegueKind::Modal);
  // SceneSetting is unregistered, so src is a placeholder; segues still work from it.
  auto src = sb->instantiateViewControllerWithIdentifier("SceneSetting");
  auto nav = NavigationController::withRoot(src);
  // A push segue puts the destination on the source's navigation stack.
  EXPECT_TRUE(src->performSegueWithIdentifier("toEdit"));
  EXPECT_EQ(nav->topViewController()->storyboardIdentifier(), "SceneAccountEdit");
  // A modal segue from a controller inside a stack is presented by its navigation controller.
  EXPECT_TRUE(src->performSegueWithIdentifier("toLogin"));
  EXPECT_EQ(nav->presentedViewController()->storyboardIdentifier(), "SceneSNSLogIn");
  // An unknown segue identifier is reported as false and changes nothing.
  EXPECT_FALSE(src->performSegueWithIdentifier("nowhere"));
}

// ---------------------------------------------------------------- application

class AppDelegateRecorder : public ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  bool didFinishLaunching(const nlohmann::json& o) override {
    // Records the numeric state at launch time, which pins whether the state changes before or
    // after this callback.
    calls.push_back("launch state=" +
                    std::to_string(int(Application::shared()->applicationState())));
    return true;
  }
  void didBecomeActive() override { calls.push_back("active"); }
  void willResignActive() override { calls.push_back("resign"); }
  void didEnterBackground() override { calls.push_back("background"); }
  void willEnterForeground() override { calls.push_back("foreground"); }
  bool handleOpenURL(const std::string& url) override {
    calls.push_back("handle " + url);
    return true;
  }
};

TEST_F(UiCore, ApplicationStatesAndDelegateOrder) {
  auto app = Application::shared();
  auto d = std::make_shared<AppDelegateRecorder>();
  app->setDelegate(d);
  app->launch(nlohmann::json::object());
  EXPECT_EQ(app->applicationState(), ApplicationState::Active);
  // Going to the background from active produces "resign" then "background".
  app->enterBackground();
  EXPECT_EQ(app->applicationState(), ApplicationState::Background);
  // Becoming active from the background produces "foreground" then "active".
  app->becomeActive();
  // An incoming URL is handed to the delegate's handleOpenURL, and its result is returned.
  EXPECT_TRUE(app->deliverOpenURL("fb123://authorize", "com.example", nullptr));
  EXPECT_EQ(d->calls,
            (std::vector<std::string>{"launch state=1", "active", "resign", "background",
                                      "foreground", "active", "handle fb123://authorize"}));
  app->registerForRemoteNotificationTypes(RemoteNotificationTypeAlert |
                                          RemoteNotificationTypeBadge);
  // The stored mask is the bitwise OR of the two requested flags.
  EXPECT_EQ(app->registeredRemoteNotificationTypes(), 5u);
  EXPECT_TRUE(app->openURL("https://example.com/"));
  // The line scheme is refused while the https URL is accepted. openedURLs still grows by two, so
  // both attempts are recorded.
  EXPECT_FALSE(app->openURL("line://msg/text/x"));
  EXPECT_EQ(app->openedURLs().size(), 2u);
}

}  // namespace
