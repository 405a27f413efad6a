/*
 * Exercises the pull-to-refresh list screen and the shared screen base. ListScene records each
 * load it is asked for: 0 from the header at the top and 1 from the footer at the bottom. Fixture
 * loads the scene's view and imitates finger drags that end at a chosen offset. A load starts only
 * while no reload is running and stays in Loading until finishReloadingData; the tests check the
 * content insets and offsets that header and footer leave behind. The last test checks that
 * screens on one navigation stack share one busy indicator and that the home button pops to the
 * root.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Interface/Scene/RefreshTableScene.h"
#include "Interface/Scene/Scene.h"
#include "Interface/View/RefreshTableFooter.h"
#include "Interface/View/RefreshTableHeader.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/UIGrayActivityIndicator.h"
#include "support/app_env.h"

using platform::Point;
using platform::PullRefreshState;
using testing_support::AppEnv;

namespace {

// A list screen that records the loads it is asked for and can be given a content height.
class ListScene : public RefreshTableScene, public RefreshTableSceneDelegate {
 public:
  std::vector<int> loads;
  bool withHeader = true;
  int rows = 0;  // of 50 points each

  void viewDidLoad() override {
    RefreshTableScene::viewDidLoad();
    // shared_from_this needs the scene to be owned by a shared_ptr, as Fixture and the tests make
    // it. The scene is its own refresh delegate.
    auto self = std::dynamic_pointer_cast<ListScene>(shared_from_this());
    // withHeader chooses between set-up with a pull-down header and set-up without one.
    if (withHeader)
      initWithScrollView(tableView(), self);
    else
      initWithScrollViewNoHeader(tableView(), self);
  }
  // Marks the load as running, as a screen starting a fetch would. Further pulls are then ignored
  // until finishReloadingData or setReloading(false).
  void beginToReloadData(int direction) override {
    loads.push_back(direction);
    setReloading(true);
  }
  int numberOfRowsInSection(platform::TableView&, int) override { return rows; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView&, const platform::IndexPath&) override {
    return std::make_shared<platform::TableViewCell>();
  }
};

struct Fixture {
  AppEnv env;
  std::shared_ptr<ListScene> scene = std::make_shared<ListScene>();
  std::shared_ptr<platform::TableView> table;

  Fixture() {
    // Forces the view to load so viewDidLoad attaches the refresh views before the table is taken.
    scene->view();
    table = scene->tableView();
  }
  // A finger drag that ends with the content offset at `y` (without the spring back).
  void releaseAt(double y) {
    // The scene's scroll handler is called between drag start and end so header or footer can
    // reach its pulling state. The release then decides whether a load starts.
    table->beginDragging();
    table->setContentOffset(Point(0, y));
    scene->scrollViewDidScroll(*table);
    table->endDragging();
  }
};

}  // namespace

// Only an offset of -129 or beyond starts a load; -128 is one point short.
TEST(RefreshTableScene, PullDownRefreshesFrom129PointsOnly) {
  for (double y : {-128.0, -129.0, -200.0}) {
    Fixture f;
    f.releaseAt(y);
    EXPECT_EQ(f.scene->loads, y <= -129 ? std::vector<int>{0} : std::vector<int>{}) << y;
    EXPECT_EQ(f.scene->refreshHeaderView()->state(),
              y <= -129 ? PullRefreshState::Loading : PullRefreshState::Normal)
        << y;
  }
}

TEST(RefreshTableScene, HeaderStaysInSightWhileLoadingAndClosesWhenLoaded) {
  Fixture f;
  f.releaseAt(-200);
  // The list springs back while the load runs: the header keeps 60 points in sight.
  f.table->setContentOffset(Point(0, -60));
  f.scene->scrollViewDidScroll(*f.table);
  EXPECT_EQ(f.table->contentInset().top, 60);
  // Finishing closes the header: the top inset and the offset both return to 0.
  f.scene->finishReloadingData();
  EXPECT_EQ(f.table->contentInset().top, 0);
  EXPECT_EQ(f.table->contentOffset().y, 0);
  EXPECT_EQ(f.scene->refreshHeaderView()->state(), PullRefreshState::Normal);
}

TEST(RefreshTableScene, PullUpLoadsNextPageBeyond65PointsBelowContent) {
  Fixture f;
  f.table->setContentSize({320, 1000});
  f.scene->setFooterView();
  const double h = f.table->frame().height();
  ASSERT_TRUE(f.scene->refreshFooterView());
  EXPECT_EQ(f.scene->refreshFooterView()->frame().y(), 1000);

  // With view height h, the bottom edge of the content sits at offset 1000 - h. The footer needs
  // strictly more than 65 points beyond it.
  f.releaseAt(1000 + 65 - h);  // exactly 65 beyond: not past it
  EXPECT_TRUE(f.scene->loads.empty());
  f.releaseAt(1000 + 66 - h);
  EXPECT_EQ(f.scene->loads, std::vector<int>{1});
  EXPECT_EQ(f.scene->refreshFooterView()->state(), PullRefreshState::Loading);
  // While loading, the bottom inset keeps the footer's 65 points in sight.
  EXPECT_EQ(f.table->contentInset().bottom, 65);
}

TEST(RefreshTableScene, TheWheelTurnedOnAtAnEndLoadsTheNextPageOrReloads) {
  Fixture f;
  f.scene->rows = 20;
  f.table->setRowHeight(50);
  f.table->reloadData();
  f.table->layoutIfNeeded();
  // 20 rows of 50 points give 1000 points of content.
  ASSERT_EQ(f.table->contentSize().height, 1000);
  f.scene->setFooterView();
  const double h = f.table->frame().height();
  // Turned down to the last row, the wheel stops there; one notch more is not yet a pull.
  f.table->scrollByWheel({0, 2000});
  f.table->scrollByWheel({0, 40});
  // runFor lets the wheel scrolling settle before the checks.
  f.env.runFor(1);
  EXPECT_TRUE(f.scene->loads.empty());
  EXPECT_EQ(f.table->contentOffset().y, 1000 - h);
  // Two notches pull the list past the footer's distance: the next page is asked for.
  f.table->scrollByWheel({0, 40});
  f.table->scrollByWheel({0, 40});
  f.env.runFor(1);
  EXPECT_EQ(f.scene->loads, std::vector<int>{1});
  EXPECT_EQ(f.scene->refreshFooterView()->state(), PullRefreshState::Loading);
  f.scene->finishReloadingData();

  // At the top, four notches turned the other way reload the list.
  f.table->setContentOffset({0, 0});
  // Four notches of 40 reach -160, past the 129-point pull-down threshold.
  for (int i = 0; i < 4; ++i) f.table->scrollByWheel({0, -40});
  f.env.runFor(1);
  EXPECT_EQ(f.scene->loads, (std::vector<int>{1, 0}));
  EXPECT_EQ(f.scene->refreshHeaderView()->state(), PullRefreshState::Loading);
}

TEST(RefreshTableScene, AfterANextPageTheListKeepsItsInsetAndScrollsToItsTop) {
  Fixture f;
  const double h = f.table->frame().height();
  f.table->setContentSize({320, 1000});
  f.scene->setFooterView();
  for (double pageEnd : {2000.0, 2100.0}) {  // a full page, then a short one
    SCOPED_TRACE(pageEnd);
    // Releases 80 points past the current content end, well over the footer's 65.
    f.releaseAt(f.table->contentSize().height + 80 - h);
    ASSERT_EQ(f.scene->refreshFooterView()->state(), PullRefreshState::Loading);
    f.table->setContentSize({320, pageEnd});
    f.scene->finishReloadingData();
    EXPECT_EQ(f.table->contentInset(), (platform::EdgeInsets{0, 0, 0, 0}));
    EXPECT_LE(f.table->contentOffset().y, pageEnd - h) << "not scrolled past the last row";
  }
}

TEST(RefreshTableScene, ALoadTheFooterDidNotAskForLeavesTheListWhereItIs) {
  // The first page (a footer set just before the load ends) and a pull-down refresh.
  for (bool pulledDown : {false, true}) {
    SCOPED_TRACE(pulledDown ? "pull-down" : "first page");
    Fixture f;
    f.table->setContentSize({320, 1800});
    if (pulledDown) {
      // The footer is set, a pull-down load is started and the list springs back to -60 before the
      // footer is set again.
      f.scene->setFooterView();
      f.releaseAt(-200);
      f.scene->scrollViewDidScroll(*f.table);
      f.table->setContentOffset(Point(0, -60));
    }
    f.scene->setFooterView();
    // Neither load came from the footer, so finishing must not scroll towards the content end.
    f.scene->finishReloadingData();
    EXPECT_EQ(f.table->contentOffset().y, 0) << "the first row stays in sight";
    EXPECT_EQ(f.table->contentInset(), (platform::EdgeInsets{0, 0, 0, 0}));
    EXPECT_EQ(f.scene->refreshFooterView()->state(), PullRefreshState::Normal);
  }
}

TEST(RefreshTableScene, NothingReactsWhileReloadingAndFinishEndsBoth) {
  Fixture f;
  f.table->setContentSize({320, 1000});
  f.scene->setFooterView();
  // With a reload already running, neither a pull-down nor a pull-up starts anything.
  f.scene->setReloading(true);
  f.releaseAt(-300);
  f.releaseAt(1000);
  EXPECT_TRUE(f.scene->loads.empty());
  EXPECT_EQ(f.scene->refreshHeaderView()->state(), PullRefreshState::Normal);

  f.scene->setReloading(false);
  // This pull-down load sets reloading again through beginToReloadData.
  f.releaseAt(-300);
  f.scene->setReloading(false);  // the footer sees no load running either
  f.releaseAt(1000);
  ASSERT_EQ(f.scene->loads, (std::vector<int>{0, 1}));
  f.table->setContentSize({320, 1500});
  // One finish ends both the header's and the footer's load.
  f.scene->finishReloadingData();
  EXPECT_FALSE(f.scene->reloading());
  EXPECT_EQ(f.scene->refreshHeaderView()->state(), PullRefreshState::Normal);
  EXPECT_EQ(f.scene->refreshFooterView()->state(), PullRefreshState::Normal);
  EXPECT_EQ(f.scene->refreshFooterView()->frame().y(), 1500);  // moved below the new content
}

TEST(RefreshTableScene, ShortFirstPageHasNoFooterAndWithoutViewsFinishOnlyClearsFlag) {
  Fixture f;
  f.scene->setFooterView();
  f.scene->removeFooterView();
  EXPECT_FALSE(f.scene->refreshFooterView());
  f.releaseAt(2000);
  EXPECT_TRUE(f.scene->loads.empty());

  // A second environment for a scene built without a header. With no refresh views, finishing only
  // clears the reloading flag.
  AppEnv env;
  auto bare = std::make_shared<ListScene>();
  bare->withHeader = false;
  bare->view();
  EXPECT_FALSE(bare->refreshHeaderView());
  bare->setReloading(true);
  bare->finishReloadingData();
  EXPECT_FALSE(bare->reloading());
}

TEST(SceneBases, OneBusyIndicatorPerNavigationStack) {
  AppEnv env;
  auto root = std::make_shared<Scene>();
  auto nav = platform::NavigationController::withRoot(root);
  nav->view();
  auto list = std::make_shared<ListScene>();
  nav->pushViewController(list, false);

  // The indicator is asked for from both the root and the pushed screen. It must be one object,
  // added to the navigation controller's view and hidden while idle.
  auto a = root->getIndicator();
  auto b = list->getIndicator();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->superview(), nav->view());
  EXPECT_TRUE(a->isHidden());

  // A separate navigation stack gets its own indicator.
  auto otherStack = platform::NavigationController::withRoot(std::make_shared<Scene>());
  otherStack->view();
  auto other = std::dynamic_pointer_cast<Scene>(otherStack->topViewController())->getIndicator();
  EXPECT_NE(other, a);

  // The home button becomes the right bar item, and its action pops back to the root.
  list->addHomeButton();
  list->navigationItem()->rightBarButtonItem()->sendAction();
  EXPECT_EQ(nav->topViewController(), root);
  root->onHome();  // on the root nothing changes
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}
