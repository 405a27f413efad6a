/*
 * Renders views and whole screens into images and checks them in three ways: pixels sampled at
 * chosen points, two renderings compared pixel by pixel, or a rendering compared with a stored
 * golden image. The fixture clears the alert registry and the navigation bar's shared appearance
 * before each test, and clears the registry again after it, so that one test's alerts or bar
 * colours never reach the next. At scale 2, each point is two pixels on a side, so a pixel
 * coordinate is the point coordinate times two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Platform/graphics/font.h"
#include "Platform/ui/action_sheet.h"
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
  // The field covers points 10 to 110 across and 2 to 38 down. Pixel (21, 5) is point (10.5, 2.5),
  // just inside its top-left corner, and pixel (218, 75) is point (109, 37.5), just inside its
  // bottom-right corner. A rounded border leaves the holder's beige showing at both of those
  // points. Pixel (120, 40) is point (60, 20), in the field's middle.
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

// A one-line field scrolls its text sideways while editing so that the caret is always in view;
// not editing, it shows the text from its start, cut with an ellipsis as before.
TEST_F(Render, EditedFieldScrollsToKeepTheCaretInView) {
  // Wide letters at both ends, dots between: the ink under each end of the text rect tells which
  // part of the text is shown.
  std::string text = "WWWW";
  // 4 + 60 + 4 = 68 characters, far wider than the 200-point field, so only one end can show at a
  // time.
  for (int i = 0; i < 60; ++i) text += '.';
  text += "MMMM";
  auto make = [] {
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 30});
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setFont(Font::systemFont(16));
    return field;
  };
  auto field = make();
  // Taken once from a fresh field. The same rect then serves every case, because the field's
  // bounds never change.
  const Rect tr = field->textRectForBounds(field->bounds());
  // The share of dark pixels in the 40 points at one end of the text rect (caret left out).
  auto ink = [&](const Image& img, bool atStart) {
    // The start window runs from 2 to 42 points inside the text rect's left edge, and the end
    // window from 42 to 2 points inside its right edge. The 2-point gap keeps a caret standing at
    // either edge out of the count.
    const double from = atStart ? tr.minX() + 2 : tr.maxX() - 42;
    int dark = 0, all = 0;
    // About 80 pixel columns by 40 pixel rows (points 5 to 25 down), so `all` comes to about 3200.
    for (int x = int(from * 2); x < int((from + 40) * 2); ++x)
      for (int y = 10; y < 50; ++y, ++all) {
        const Color c = img.pixelAt(x, y);
        // A pixel counts as ink only when both red and blue are below half, so the blue caret
        // never counts.
        if (c.r < 0.5 && c.b < 0.5) ++dark;
      }
    return double(dark) / all;
  };
  // Turned on for this test only; it is switched back by the reset after the cases.
  TextCaret::setEnabled(true);
  ASSERT_TRUE(field->becomeFirstResponder());

  enum class Shown { Start, End };
  struct Case {
    const char* what;
    std::function<void()> act;
    Shown shown;
    bool editing;
  };
  // The cases run in order on one field, and each starts from the text and caret the one before it
  // left.
  const Case cases[] = {
      {"typed to the end", [&] { field->insertText(text); }, Shown::End, true},
      {"Left three times: no jump", [&] { field->moveCaret(-3); }, Shown::End, true},
      {"Left to the start",
       [&] {
         // 80 single steps are more than the 68 characters. Checking after every step shows the
         // caret stays within a point of the text rect for the whole walk back, not only at its
         // end.
         for (int i = 0; i < 80; ++i) {
           field->moveCaret(-1);
           const Rect c = field->caretRect();
           ASSERT_GE(c.minX(), tr.minX() - 1) << "step " << i;
           ASSERT_LE(c.maxX(), tr.maxX() + 1) << "step " << i;
         }
       },
       Shown::Start, true},
      {"Right to the end", [&] { field->moveCaret(100); }, Shown::End, true},
      {"caret put at the start",
       [&] {
         field->setSelectedRange({0, 0});
       },
       Shown::Start, true},
      {"a letter typed at the start", [&] { field->insertText("W"); }, Shown::Start, true},
      {"deleted back from the end",
       [&] {
         field->moveCaret(100);
         field->deleteBackward();
       },
       Shown::End, true},
      {"editing ended", [&] { field->resignFirstResponder(); }, Shown::Start, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    // An ASSERT inside `act` only leaves the lambda, so the test checks here and stops.
    if (::testing::Test::HasFatalFailure()) return;
    auto img = Renderer::renderView(*field, 2);
    ASSERT_TRUE(img);
    const double start = ink(*img, true), end = ink(*img, false);
    if (c.shown == Shown::End) {
      // The shown end must carry over three times the other end's ink: for example, end 0.09
      // against start 0.02 passes, while 0.05 against 0.02 fails.
      EXPECT_GT(end, 3 * start) << "the end of the text drawn: " << start << " " << end;
    } else {
      EXPECT_GT(start, 3 * end) << "the start of the text drawn: " << start << " " << end;
    }
    if (c.editing) {
      const Rect caret = field->caretRect();
      EXPECT_GE(caret.minX(), tr.minX() - 1);
      EXPECT_LE(caret.maxX(), tr.maxX() + 1);
      // The caret's centre, times two, gives its pixel. Blue must exceed red there by 0.4.
      const Color blue = img->pixelAt(int(caret.midX() * 2), int(caret.midY() * 2));
      EXPECT_GT(blue.b - blue.r, 0.4) << "the caret drawn where it stands";
    }
  }
  // Not editing, the field looks as one never edited with the same text.
  field->setText(text.substr(0, text.size() - 1));
  // The fresh field is never edited. Zero differing pixels under the strict tolerance means
  // editing left no trace in how the field is drawn.
  const testing_support::GoldenTolerance strict;
  auto fresh = make();
  fresh->setText(text.substr(0, text.size() - 1));
  EXPECT_EQ(testing_support::DifferingPixels(*Renderer::renderView(*field, 2),
                                             *Renderer::renderView(*fresh, 2), strict),
            0);
  TextCaret::reset();
}

// The golden comparison fails on what a person would notice: a date cut short, a small button
// gone; the same drawing matches exactly, and a region named as changing is left out.
TEST_F(Render, GoldenComparisonCatchesACutWordAndAMissingButton) {
  // Each call builds new views, so two calls with the same arguments give two independent
  // renderings. The date label starts at x 200, and the optional 24-point icon button sits at (10,
  // 30).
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
  // An identical drawing must match with no differing pixel at all.
  EXPECT_EQ(testing_support::DifferingPixels(*draw(100, true), *whole, strict), 0);
  // At 30 points wide the date is cut. The count must exceed the number of pixels the strict
  // tolerance allows.
  EXPECT_GT(testing_support::DifferingPixels(*draw(30, true), *whole, strict), strict.pixels)
      << "the date cut";
  EXPECT_GT(testing_support::DifferingPixels(*draw(100, false), *whole, strict), strict.pixels)
      << "the button gone";
  testing_support::GoldenTolerance changing;
  // The ignored region is exactly the date label's 100-wide frame. Everything outside it is
  // unchanged, so the cut drawing then matches.
  changing.ignore = {{200, 10, 100, 16}};
  EXPECT_EQ(testing_support::DifferingPixels(*draw(30, true), *whole, changing), 0);
  // The empty result means every test font is present. Golden images drawn with a fallback font
  // would differ.
  EXPECT_EQ(testing_support::MissingTestFonts(), "") << "scripts/install-deps brings them";
}

// 200 points wide at the default scale gives 400 pixels. The text mixes scripts and needs two
// centred lines.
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
  // A 32-point square centred in the 64 by 48 holder, with the layer's corner radius, border and a
  // 2-point top title inset all drawn into the golden image.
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

// Serves 12 rows in one section. Each cell is dequeued by the identifier the test registers, odd
// rows get the "Tokyo" detail, and even rows get the other detail.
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
  // The appearance is shared by every navigation bar, and the fixture's SetUp restores it.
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
  // 1136 pixels is a 568-point screen at the default scale of 2.
  EXPECT_EQ(img->pixelHeight(), 1136);
  EXPECT_TRUE(testing_support::MatchesGolden(*img, "table"));
}

TEST_F(Render, AlertOverTheScreen) {
  auto window = std::make_shared<Window>();
  window->setRootViewController(std::make_shared<ViewController>());
  window->makeKeyAndVisible();
  // No delegate, a cancel button and one other button, so the alert has two buttons side by side.
  auto alert = std::make_shared<AlertView>("Error", "Cannot get the current location.",
                                           std::weak_ptr<AlertViewDelegate>{}, "NO",
                                           std::vector<std::string>{"YES"});
  alert->show();
  EXPECT_TRUE(testing_support::MatchesGolden(*Renderer::renderScreen(*window), "alert"));
}

// A button title wider than its sheet or alert is shortened in its middle, as the phone's are; it
// never runs past the box onto the dimmed screen around it.
TEST_F(Render, LongButtonTitlesStayInsideTheirBox) {
  auto window = std::make_shared<Window>();
  window->setRootViewController(std::make_shared<ViewController>());
  window->makeKeyAndVisible();
  const std::string longName = "an_account_name_far_too_long_to_fit_on_one_sheet_button";
  // The text rows of the sheet's second button and of the alert's only button, in points.
  struct Case {
    const char* name;
    std::function<void()> show;
    // Point rows at scale 1 that cover the sheet's second button and the alert's only button.
    int firstRow, lastRow;
  };
  const Case cases[] = {
      {"sheet",
       [&] {
         auto sheet = std::make_shared<ActionSheet>("Choose", std::weak_ptr<ActionSheetDelegate>{},
                                                    std::nullopt, std::nullopt,
                                                    std::vector<std::string>{"alice", longName});
         sheet->showInView(window);
       },
       505, 540},
      {"alert",
       [&] {
         std::make_shared<AlertView>("Error", "", std::weak_ptr<AlertViewDelegate>{}, longName,
                                     std::vector<std::string>{})
             ->show();
       },
       30, 567},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both registries are cleared so that each case's screen shows only its own box.
    AlertView::resetRegistry();
    ActionSheet::resetRegistry();
    c.show();
    // At scale 1, pixels and points coincide, so the rows and columns above are read directly.
    auto shot = Renderer::renderScreen(*window, 1);
    // Left and right of any box the screen is only dimmed: every pixel there is alike.
    int marked = 0;
    // Two columns near each side of the 320-point screen. The pixel at row 300 in each column
    // gives the plain dimmed colour. Any pixel in the button rows whose red or blue differs from
    // it by more than 0.02 is title ink that ran past the box.
    for (int x : {2, 5, 314, 317}) {
      const Color edge = shot->pixelAt(x, 300);
      for (int y = c.firstRow; y <= c.lastRow; ++y) {
        const Color p = shot->pixelAt(x, y);
        if (std::abs(p.r - edge.r) > 0.02 || std::abs(p.b - edge.b) > 0.02) ++marked;
      }
    }
    EXPECT_EQ(marked, 0);
  }
  // Clears what the last case left, for the tests that follow.
  ActionSheet::resetRegistry();
  AlertView::resetRegistry();
}

}  // namespace
