/*
 * Checks container and customizable views in an app environment. The tests cover attributes set by
 * key before and after waking from a nib, in a locale that writes decimals with a comma. They also
 * render a line view with and without a dash pattern, and check a container that closes up or
 * spreads out its children as they resize. The last test covers a view and a scroll view whose
 * height or content size comes from their children.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "Interface/View/AutoHeightView.h"
#include "Interface/View/JTCCustomizableTableView.h"
#include "Interface/View/JTCCustomizableView.h"
#include "Interface/View/JTCLineView.h"
#include "Interface/View/UIAutoInsetsScrollView.h"
#include "Interface/View/UIMargeChildView.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/renderer.h"
#include "support/app_env.h"

using platform::Rect;
using testing_support::AppEnv;

TEST(JTCCustomizableView, AppliesOnlyTheSetAttributesWhenWaking) {
  AppEnv env;
  auto view = std::make_shared<JTCCustomizableView>(Rect(0, 0, 50, 50));
  // A copy of the untouched layer, taken before any key is set, gives the values that the unset
  // attributes must still have after waking.
  const platform::Layer defaults = view->layer();
  view->setValueForKey("cornerRadius", "8");
  view->awakeFromNib();
  EXPECT_EQ(view->layer().cornerRadius, 8);
  EXPECT_EQ(view->layer().borderWidth, defaults.borderWidth);
  EXPECT_EQ(view->layer().shadowOpacity, defaults.shadowOpacity);
  view->setValueForKey("borderWidth", "3");  // after waking: stored only
  EXPECT_EQ(view->layer().borderWidth, defaults.borderWidth);

  // Numbers read the same whatever the C locale says about decimal points.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The string returned by setlocale can be overwritten by the next setlocale call, so it is
  // copied; a null result falls back to "C".
  const std::string saved = old ? old : "C";
  // A German locale writes decimals with a comma, so any locale-dependent parsing would misread
  // "0.5" and "1.5"; if the locale is not installed, setlocale fails and the old locale stays in
  // force.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  auto table = std::make_shared<JTCCustomizableTableView>(Rect(0, 0, 50, 50));
  table->setValueForKey("shadowOpacity", "0.5");
  table->setValueForKey("borderWidth", "1.5");
  table->setValueForKey("borderColor", platform::Color(1, 0, 0, 1));
  table->setValueForKey("shadowOffset", platform::Size(2, 4));
  table->awakeFromNib();
  // The old locale is restored right after waking, so only the attribute parsing runs under the
  // comma locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(table->layer().shadowOpacity, 0.5);
  EXPECT_EQ(table->layer().borderWidth, 1.5);
  EXPECT_EQ(table->layer().borderColor, platform::Color(1, 0, 0, 1));
  EXPECT_EQ(table->layer().shadowOffset, platform::Size(2, 4));
}

TEST(JTCLineView, DrawsBlackOnePointLineDashedByPattern) {
  AppEnv env;
  auto alphaAt = [](const platform::Image& img, int x, int y) { return img.pixelAt(x, y).a; };
  // Three cases: no pattern set, a 10-on 10-off dash, and an all-zero pattern that must draw as
  // solid as no pattern.
  for (const char* pattern : {"", "10,10", "0,0"}) {
    auto line = std::make_shared<JTCLineView>(Rect(0, 0, 40, 10));
    line->setBackgroundColor(platform::Color::white());
    line->awakeFromNib();
    EXPECT_FALSE(line->backgroundColor());
    line->setStartingPoint({0, 5});
    line->setEndingPoint({40, 5});
    if (*pattern) line->setLinePattern(std::string(pattern));
    // Rendering at scale 1 makes pixel coordinates equal point coordinates.
    auto img = platform::Renderer::renderView(*line, 1);
    ASSERT_TRUE(img);
    const auto dash = img->pixelAt(5, 5);
    EXPECT_GT(dash.a, 0.3) << pattern;
    EXPECT_LT(dash.r + dash.g + dash.b, 0.1) << pattern;
    // The pixel two points below the line is fully transparent, so the line is no wider than one
    // point.
    EXPECT_EQ(alphaAt(*img, 5, 7), 0) << "one point wide " << pattern;
    // At x = 15 the "10,10" pattern is inside its first 10-point gap, so only that case expects a
    // transparent pixel there.
    if (std::string(pattern) == "10,10")
      EXPECT_EQ(alphaAt(*img, 15, 5), 0);
    else
      EXPECT_GT(alphaAt(*img, 15, 5), 0.3) << "solid " << pattern;
  }
}

namespace {
// Three 100-point children are stacked in a 300-point box; the layout flag is set before waking.
std::shared_ptr<UIMargeChildView> Column(bool notLayout) {
  auto box = std::make_shared<UIMargeChildView>(Rect(0, 0, 100, 300));
  box->addSubview(std::make_shared<platform::View>(Rect(0, 0, 100, 100)));
  box->addSubview(std::make_shared<platform::View>(Rect(0, 100, 100, 100)));
  box->addSubview(std::make_shared<platform::View>(Rect(0, 200, 100, 100)));
  box->setNotLayoutSubView(notLayout);
  box->awakeFromNib();
  return box;
}
}  // namespace

TEST(UIMargeChildView, ClosesUpWhenFirstChildChanges) {
  AppEnv env;
  auto fixed = Column(true);
  // The first child shrinks to 79.3; the expected whole-number results put the second child at 80
  // and the third at 180, and the box shrinks to 280.
  fixed->subviews()[0]->setFrame(Rect(0, 0, 100, 100 - 20.7));
  EXPECT_EQ(fixed->subviews()[1]->frame().y(), 80);
  EXPECT_EQ(fixed->subviews()[2]->frame().y(), 180);
  EXPECT_EQ(fixed->frame().height(), 280);
  fixed->subviews()[0]->setFrame(Rect(0, 0, 100, 79.3 + 30));  // grows: the others move down
  EXPECT_EQ(fixed->subviews()[2]->frame().y(), 210);

  // Without the flag the box height follows the lowest child's bottom edge: a 50-point first child
  // moves the others up, giving 250.
  auto laidOut = Column(false);
  laidOut->subviews()[0]->setFrame(Rect(0, 0, 100, 50));
  EXPECT_EQ(laidOut->frame().height(), 250);  // the lowest child's bottom edge
  laidOut->subviews()[2]->setFrame(Rect(0, 150, 100, 10));
  laidOut->layoutSubviews();
  EXPECT_EQ(laidOut->frame().height(), 160);

  // Gather type 1 lines children up side by side: narrowing the first to 60 moves the second to x
  // 60 and makes the row 260 wide.
  auto row = std::make_shared<UIMargeChildView>(Rect(0, 0, 300, 40));
  row->setGatherType(1);
  row->setNotLayoutSubView(true);
  row->addSubview(std::make_shared<platform::View>(Rect(0, 0, 100, 40)));
  row->addSubview(std::make_shared<platform::View>(Rect(100, 0, 100, 40)));
  row->awakeFromNib();
  row->subviews()[0]->setFrame(Rect(0, 0, 60, 40));
  EXPECT_EQ(row->subviews()[1]->frame().x(), 60);
  EXPECT_EQ(row->frame().width(), 260);

  // With one child left, resizing it leaves the box at its original 300.
  auto single = Column(true);
  single->subviews()[2]->removeFromSuperview();
  single->subviews()[1]->removeFromSuperview();
  single->subviews()[0]->setFrame(Rect(0, 0, 100, 10));
  EXPECT_EQ(single->frame().height(), 300);  // fewer than two children: nothing moves
}

TEST(LayoutContainers, AutoHeightAndScrollContentFromChildren) {
  AppEnv env;
  AutoHeightView column(Rect(5, 5, 100, 999));
  column.addSubview(std::make_shared<platform::View>(Rect(0, 40, 10, 60)));
  column.addSubview(std::make_shared<platform::View>(Rect(0, 0, 10, 20)));
  column.layoutSubviews();
  // Only the height changes: the lowest bottom edge is 40 + 60 = 100, and the origin and width
  // stay as given.
  EXPECT_EQ(column.frame(), Rect(5, 5, 100, 100));
  AutoHeightView empty(Rect(0, 0, 10, 10));
  empty.layoutSubviews();
  EXPECT_EQ(empty.frame().height(), 0);

  auto scroll = std::make_shared<UIAutoInsetsScrollView>(Rect(0, 0, 320, 400));
  scroll->addSubview(std::make_shared<platform::View>(Rect(0, 0, 300, 500)));
  scroll->addSubview(std::make_shared<platform::View>(Rect(20, 10, 330, 10)));
  scroll->setContentInset({0, 0, 50, 0});
  scroll->layoutSubviews();
  // The width is the farthest right edge, 20 + 330 = 350; the height is the lowest bottom, 500,
  // less the 50-point bottom inset, giving 450.
  EXPECT_EQ(scroll->contentSize(), platform::Size(350, 450));

  // With no children the shown indicators leave nothing to count.
  auto bare = std::make_shared<UIAutoInsetsScrollView>(Rect(0, 0, 320, 400));
  bare->setShowsVerticalScrollIndicator(true);
  bare->setShowsHorizontalScrollIndicator(true);
  bare->layoutSubviews();
  EXPECT_EQ(bare->contentSize(), platform::Size(0, 0));
}
