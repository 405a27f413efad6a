#include <gtest/gtest.h>

#include "Platform/graphics/font.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "support/golden.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    AlertView::resetRegistry();
    NavigationBar::resetAppearance();
  }
  void TearDown() override { AlertView::resetRegistry(); }
  testing_support::ManualLoop loop;
};

// A rounded text field shows what lies behind it in its corners, its own white inside.
TEST_F(Render, RoundedTextFieldCornersShowTheBackground) {
  const Color beige = Color::rgb255(237, 233, 226);
  auto holder = std::make_shared<View>(Rect{0, 0, 120, 40});
  holder->setBackgroundColor(beige);
  auto field = std::make_shared<TextField>(Rect{10, 2, 100, 36});
  field->setBorderStyle(TextField::BorderStyle::RoundedRect);
  holder->addSubview(field);
  auto img = Renderer::renderView(*holder, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelAt(21, 5), beige) << "the top-left corner";
  EXPECT_EQ(img->pixelAt(218, 75), beige) << "the bottom-right corner";
  EXPECT_EQ(img->pixelAt(120, 40), Color::white()) << "the inside";
}

// The golden comparison fails on what a person would notice: a date cut short, a small button
// gone; the same drawing matches exactly, and a region named as changing is left out.
TEST_F(Render, GoldenComparisonCatchesACutWordAndAMissingButton) {
  auto draw = [](double dateWidth, bool withButton) {
    auto holder = std::make_shared<View>(Rect{0, 0, 320, 60});
    holder->setBackgroundColor(Color::white());
    auto date = std::make_shared<Label>(Rect{200, 10, dateWidth, 16});
    date->setFont(Font::systemFont(11));
    date->setText("2026/12/14 18:05");
    holder->addSubview(date);
    if (withButton) {
      auto b = std::make_shared<Button>(Rect{10, 30, 24, 24});
      b->setTitle(IconGlyph("fa-thumbs-up"));
      b->titleLabel()->setFont(Font::iconFont(20));
      b->setTitleColor(Color::rgb255(194, 194, 194));
      holder->addSubview(b);
    }
    return Renderer::renderView(*holder, 2);
  };
  const auto whole = draw(100, true);
  const testing_support::GoldenTolerance strict;
  EXPECT_EQ(testing_support::DifferingPixels(*draw(100, true), *whole, strict), 0);
  EXPECT_GT(testing_support::DifferingPixels(*draw(30, true), *whole, strict), strict.pixels)
      << "the date cut";
  EXPECT_GT(testing_support::DifferingPixels(*draw(100, false), *whole, strict), strict.pixels)
      << "the button gone";
  testing_support::GoldenTolerance changing;
  changing.ignore = {{200, 10, 100, 16}};
  EXPECT_EQ(testing_support::DifferingPixels(*draw(30, true), *whole, changing), 0);
  EXPECT_EQ(testing_support::MissingTestFonts(), "") << "scripts/install-deps brings them";
}

TEST_F(Render, Label) {
  auto label = std::make_shared<Label>(Rect{0, 0, 200, 60});
  label->setBackgroundColor(Color::white());
  label->setText("Voices around you こんにちは and a line that wraps");
  label->setNumberOfLines(2);
  label->setTextColor(Color::rgb255(233, 58, 54));
  label->setTextAlignment(TextAlignment::Center);
  auto img = Renderer::renderView(*label);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 400);
  EXPECT_TRUE(testing_support::MatchesGolden(*img, "label"));
}

TEST_F(Render, RoundedBorderedIconButton) {
  auto holder = std::make_shared<View>(Rect{0, 0, 64, 48});
  holder->setBackgroundColor(Color::white(0.9));
  auto b = std::make_shared<Button>(Rect{16, 8, 32, 32});
  b->setBackgroundColor(Color::white());
  b->titleLabel()->setFont(Font::iconFont(12));
  b->setTitle(IconGlyph("fa-play"));
  b->setTitle(IconGlyph("fa-stop"), ControlStateSelected);
  b->setTitleColor(Color::gray());
  b->layer().cornerRadius = 6;
  b->layer().borderWidth = 1;
  b->layer().borderColor = Color::gray();
  b->setTitleEdgeInsets({2, 0, 0, 0});
  holder->addSubview(b);
  EXPECT_TRUE(testing_support::MatchesGolden(*Renderer::renderView(*holder), "icon_button"));
}

class Rows : public TableViewDataSource {
 public:
  int numberOfRowsInSection(TableView&, int) override { return 12; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv,
                                                       const IndexPath& ip) override {
    auto cell = tv.dequeueReusableCellWithIdentifier("cell", ip);
    cell->textLabel()->setText("Voice " + std::to_string(ip.row + 1));
    cell->detailTextLabel()->setText(ip.row % 2 ? "Tokyo" : "大阪");
    cell->imageView()->setImage(Image::withColor(Color::rgb255(233, 58, 54), {30, 30}, 2));
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
  }
};

TEST_F(Render, TableInNavigationStack) {
  NavigationBar::appearance().barTintColor = Color::rgb255(233, 58, 54);
  NavigationBar::appearance().tintColor = Color::white();
  TextAttributes white;
  white.foregroundColor = Color::white();
  NavigationBar::appearance().titleTextAttributes = white;
  auto rows = std::make_shared<Rows>();
  auto screen = std::make_shared<ViewController>();
  screen->setTitle("Voices");
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
  table->registerCellClass("cell", [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, id);
  });
  table->setRowHeight(60);
  table->setDataSource(rows);
  screen->setView(table);
  screen->navigationItem()->setRightBarButtonItem(BarButtonItem::withTitle("Edit"));
  auto window = std::make_shared<Window>();
  window->setRootViewController(NavigationController::withRoot(screen));
  window->makeKeyAndVisible();
  auto img = Renderer::renderScreen(*window);
  EXPECT_EQ(img->pixelHeight(), 1136);
  EXPECT_TRUE(testing_support::MatchesGolden(*img, "table"));
}

TEST_F(Render, AlertOverTheScreen) {
  auto window = std::make_shared<Window>();
  window->setRootViewController(std::make_shared<ViewController>());
  window->makeKeyAndVisible();
  auto alert = std::make_shared<AlertView>("Error", "Cannot get the current location.",
                                           std::weak_ptr<AlertViewDelegate>{}, "NO",
                                           std::vector<std::string>{"YES"});
  alert->show();
  EXPECT_TRUE(testing_support::MatchesGolden(*Renderer::renderScreen(*window), "alert"));
}

}  // namespace
