/*
 * Tests the UI toolkit's controls by driving them as a user would: touches sent through a Window,
 * wheel turns, typed text and taps, with a ManualLoop advancing time for animations and deferred
 * work. Touches reach the view under the point, gesture recognizers take part in them, and
 * controls turn them into target-action events; scroll and table views report to delegates whose
 * logs the tests compare. Text tests check that fields and text views keep well-formed UTF-8 and
 * move over whole characters, with positions counted in UTF-16 units. Layout tests build
 * constraints from visual format strings and check frames after layoutIfNeeded, and the last tests
 * cover nib loading, action sheets and page turning.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "Platform/ui/action_sheet.h"
#include "Platform/ui/button.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/layout_constraint.h"
#include "Platform/ui/nib.h"
#include "Platform/ui/page_view_controller.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

class Ui : public ::testing::Test {
 protected:
  // The keyboard state is process-wide, so each test starts from its reset state.
  void SetUp() override { Keyboard::reset(); }
  void TearDown() override {
    // The first responder is process-wide too; resigning it here keeps a field edited in one test
    // out of the next.
    if (auto fr = View::currentFirstResponder()) fr->resignFirstResponder();
  }
  // Animations, deferred reloads and deceleration move only when a test runs this loop.
  testing_support::ManualLoop loop;
};

// ---------------------------------------------------------------- target-actions

TEST_F(Ui, TargetActionsRunInOrderAddedAndNeverTwice) {
  auto window = std::make_shared<Window>();
  auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
  window->addSubview(button);
  std::vector<std::string> calls;
  int ownerA = 0, ownerB = 0;
  button->addTarget(
      &ownerA, "first", [&](Control&) { calls.push_back("A.first"); }, ControlEventTouchUpInside);
  button->addTarget(
      &ownerB, "flip",
      [&](Control& c) {
        calls.push_back("B.flip");
        c.setSelected(!c.isSelected());
      },
      ControlEventTouchUpInside);
  // The same target and action again: kept once, in its first place.
  button->addTarget(
      &ownerA, "first", [&](Control&) { calls.push_back("A.first again"); },
      ControlEventTouchUpInside);
  button->addTarget(
      &ownerA, "down", [&](Control&) { calls.push_back("A.down"); }, ControlEventTouchDown);
  // Three, not four: the repeated ownerA/"first" pair was dropped, and the touch-down action
  // counts on its own.
  EXPECT_EQ(button->targetActionCount(), 3u);

  window->sendTouch(TouchPhase::Began, {20, 20});
  window->sendTouch(TouchPhase::Ended, {20, 20});
  // Touch-down actions run at Began, then the touch-up-inside ones in the order they were added;
  // B's action flips the selection.
  EXPECT_EQ(calls, (std::vector<std::string>{"A.down", "A.first", "B.flip"}));
  EXPECT_TRUE(button->isSelected());

  // Released outside (beyond the slop): touch-up-outside, no touch-up-inside actions.
  calls.clear();
  window->sendTouch(TouchPhase::Began, {20, 20});
  // The move carries the touch hundreds of points away, well beyond the slop, so the release
  // counts as outside.
  window->sendTouch(TouchPhase::Moved, {300, 500});
  window->sendTouch(TouchPhase::Ended, {300, 500});
  EXPECT_EQ(calls, (std::vector<std::string>{"A.down"}));

  // An empty action with all events removes every action of ownerA.
  button->removeTarget(&ownerA, "", ControlEventAllEvents);
  calls.clear();
  // Events can be sent directly, several at once; only B's action is left to run.
  button->sendActionsForControlEvents(ControlEventTouchUpInside | ControlEventTouchDown);
  EXPECT_EQ(calls, (std::vector<std::string>{"B.flip"}));

  // A disabled button takes the touch but sends nothing.
  calls.clear();
  button->setEnabled(false);
  window->sendTouch(TouchPhase::Began, {20, 20});
  window->sendTouch(TouchPhase::Ended, {20, 20});
  EXPECT_TRUE(calls.empty());
}

TEST_F(Ui, ButtonStateValuesFallBackToNormal) {
  auto b = std::make_shared<Button>(Rect{0, 0, 80, 30});
  b->setTitle("play");
  // A title is set only for selected; other states fall back to the normal state's values.
  b->setTitle("stop", ControlStateSelected);
  b->setTitleColor(Color::gray());
  EXPECT_EQ(b->currentTitle(), "play");
  b->setSelected(true);
  EXPECT_EQ(b->currentTitle(), "stop");
  EXPECT_EQ(b->displayedText(), "stop");
  // No title was set for selected and highlighted together, so this combination falls back to the
  // normal title rather than to the selected one.
  EXPECT_EQ(b->titleForState(ControlStateSelected | ControlStateHighlighted), "play");
  // The color was set only for normal, so it is also the color while selected.
  EXPECT_EQ(b->currentTitleColor(), Color::gray());
  EXPECT_EQ(b->titleLabel()->text(), "stop");
}

TEST_F(Ui, TapRecognizerCancelsTheViewsTouchAndRunsOnce) {
  auto window = std::make_shared<Window>();
  auto label = std::make_shared<Label>(Rect{0, 100, 200, 30});
  label->setUserInteractionEnabled(true);
  window->addSubview(label);
  auto tap = std::make_shared<TapGestureRecognizer>();
  int taps = 0, owner = 0;
  tap->addTarget(&owner, "tap", [&](GestureRecognizer& g) { taps++; });
  // The same owner and action again: kept once in its first form, so each tap adds 1, not 101.
  tap->addTarget(&owner, "tap", [&](GestureRecognizer& g) { taps += 100; });
  label->addGestureRecognizer(tap);
  label->addGestureRecognizer(tap);
  // Adding the same recognizer twice leaves it attached once.
  EXPECT_EQ(label->gestureRecognizers().size(), 1u);
  window->sendTouch(TouchPhase::Began, {10, 110});
  // A move of a couple of points stays a tap.
  window->sendTouch(TouchPhase::Ended, {12, 111});
  EXPECT_EQ(taps, 1);
  // A touch that wanders off is no tap.
  window->sendTouch(TouchPhase::Began, {10, 110});
  window->sendTouch(TouchPhase::Moved, {60, 110});
  window->sendTouch(TouchPhase::Ended, {60, 110});
  EXPECT_EQ(taps, 1);
}

// ---------------------------------------------------------------- scroll views

class ScrollLog : public ScrollViewDelegate {
 public:
  // Consecutive scroll callbacks collapse into one "scroll" entry so calls shows the phases, while
  // offsets keeps every offset.
  std::vector<std::string> calls;
  std::vector<double> offsets;
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBegin"); }
  void scrollViewDidScroll(ScrollView& sv) override {
    if (calls.empty() || calls.back() != "scroll") calls.push_back("scroll");
    offsets.push_back(sv.contentOffset().y);
  }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "endDrag decelerate" : "endDrag");
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("endDecelerating"); }
};

TEST_F(Ui, DragThroughTouchesReportsAndSpringsBack) {
  auto window = std::make_shared<Window>();
  auto sv = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
  sv->setContentSize({320, 1000});
  auto child = std::make_shared<Button>(Rect{0, 0, 320, 100});
  int pressed = 0;
  child->addTarget(
      &pressed, "press", [&](Control&) { pressed++; }, ControlEventTouchUpInside);
  sv->addSubview(child);
  window->addSubview(sv);
  auto log = std::make_shared<ScrollLog>();
  sv->setDelegate(log);

  // A drag starting on a button scrolls and the button does not fire.
  window->sendTouch(TouchPhase::Began, {100, 50});
  // Thirteen moves of 10 points pull the content 130 down past its top, so the last offset is
  // -130.
  for (int i = 1; i <= 13; ++i) window->sendTouch(TouchPhase::Moved, {100, 50 + 10.0 * i});
  window->sendTouch(TouchPhase::Ended, {100, 180});
  // The button under the starting point does not fire, because the touch became a drag.
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(log->offsets.back(), -130);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"willBegin", "scroll", "endDrag decelerate"}));
  // Released past the edge, the view decelerates back; one second of the loop brings it to 0.
  EXPECT_TRUE(sv->isDecelerating());
  loop.runFor(1);
  EXPECT_EQ(sv->contentOffset().y, 0);
  EXPECT_EQ(log->calls.back(), "endDecelerating");

  // Inside the content: no spring, no deceleration.
  log->calls.clear();
  // Dragging up by 200 stays within 0..600 (1000 content minus the 400-point view), so the drag
  // ends with no deceleration.
  sv->simulateDrag({0, -200});
  EXPECT_EQ(sv->contentOffset().y, 200);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"willBegin", "scroll", "endDrag"}));
  // The scroll indicators are the last subviews.
  auto subs = sv->subviews();
  ASSERT_GE(subs.size(), 3u);
  EXPECT_TRUE(dynamic_cast<ScrollIndicator*>(subs[subs.size() - 1].get()));
  EXPECT_TRUE(dynamic_cast<ScrollIndicator*>(subs[subs.size() - 2].get()));
}

TEST_F(Ui, WheelStopsAtAnEndThenPullsPastItAsADrag) {
  auto window = std::make_shared<Window>();
  auto sv = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
  sv->setContentSize({320, 1000});
  window->addSubview(sv);
  auto log = std::make_shared<ScrollLog>();
  sv->setDelegate(log);

  // Within the content the wheel scrolls; the turn that reaches the end stops there.
  sv->scrollByWheel({0, 500});
  // 500 then 150 would reach 650, past the end at 600 (1000 − 400); the turn that reaches the end
  // stops there.
  sv->scrollByWheel({0, 150});
  EXPECT_EQ(sv->contentOffset().y, 600);
  // Half a second after the wheel stops, the end of deceleration is reported.
  loop.runFor(0.5);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"scroll", "endDecelerating"}));

  // Turned on, it pulls past the end as a finger does, up to a limit, and lets go when it rests.
  log->calls.clear();
  // Further turns at the end start a drag past it: six turns of 40 would reach 840, but the offset
  // stops at 760, 160 past the end.
  for (int i = 0; i < 6; ++i) sv->scrollByWheel({0, 40});
  EXPECT_EQ(sv->contentOffset().y, 760);
  EXPECT_TRUE(sv->isDragging());
  // After 0.2 s without a turn the drag ends, and the content then springs back to 600.
  loop.runFor(0.2);
  EXPECT_FALSE(sv->isDragging());
  loop.runFor(1);
  EXPECT_EQ(sv->contentOffset().y, 600);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"willBegin", "scroll", "endDrag decelerate",
                                                  "scroll", "endDecelerating"}));

  // The same at the top; a turn back within the content while pulling ends as a drag in range.
  sv->setContentOffset({0, 0});
  log->calls.clear();
  sv->scrollByWheel({0, -40});
  // -40 pulls above the top and +60 brings the offset to 20, inside the content, so the drag ends
  // without deceleration and the offset stays there.
  sv->scrollByWheel({0, 60});
  EXPECT_EQ(sv->contentOffset().y, 20);
  loop.runFor(1);
  EXPECT_EQ(sv->contentOffset().y, 20);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"willBegin", "scroll", "endDrag"}));

  // The arrow keys move within the content only; content that does not bounce is not pulled.
  sv->setContentOffset({0, 0});
  // Passing false is the arrow-key form: it does not pull past an end.
  sv->scrollByWheel({0, -40}, false);
  EXPECT_EQ(sv->contentOffset().y, 0);
  // With bounces off, a wheel turn at an end neither moves the content nor starts a drag.
  sv->setBounces(false);
  sv->scrollByWheel({0, -40});
  EXPECT_EQ(sv->contentOffset().y, 0);
  EXPECT_FALSE(sv->isDragging());
}

// ---------------------------------------------------------------- tables

class Source : public TableViewDataSource, public TableViewDelegate {
 public:
  // Two sections: three rows of 50 points, then one row of 100 (see heightForRowAtIndexPath).
  std::vector<std::vector<std::string>> rows{{"a", "b", "c"}, {"d"}};
  int made = 0;
  std::vector<IndexPath> selected;
  int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return int(rows[std::size_t(s)].size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv,
                                                       const IndexPath& ip) override {
    // Cells come from the table's reuse pool when it has one; made counts only the cells built
    // here, which the reuse test bounds.
    auto cell = tv.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      made++;
      cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
    }
    cell->textLabel()->setText(rows[std::size_t(ip.section)][std::size_t(ip.row)]);
    return cell;
  }
  std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
    return ip.section == 1 ? 100.0 : 50.0;
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
};

// Texts of the rows currently visible, in their order.
std::vector<std::string> Texts(TableView& tv) {
  std::vector<std::string> out;
  for (auto& ip : tv.indexPathsForVisibleRows())
    out.push_back(tv.cellForRowAtIndexPath(ip)->displayedText());
  return out;
}

TEST_F(Ui, TableSectionsHeightsAndDeferredReload) {
  auto src = std::make_shared<Source>();
  auto tv = std::make_shared<TableView>(Rect{0, 0, 320, 480});
  tv->setDataSource(src);
  tv->setDelegate(src);
  EXPECT_EQ(tv->numberOfSections(), 2);
  // Section 0 holds 3 × 50 = 150 points, so section 1's row starts at y 150 and is 100 high,
  // giving 150 + 100 = 250 of content.
  EXPECT_EQ(tv->rectForRowAtIndexPath({1, 0}), (Rect{0, 150, 320, 100}));
  EXPECT_EQ(tv->contentSize().height, 250);
  EXPECT_EQ(Texts(*tv), (std::vector<std::string>{"a", "b", "c", "d"}));

  // Not asked again until the next layout pass or turn of the loop.
  src->rows[0].push_back("e");
  // reloadData only marks the table; the data source is asked again when the loop turns.
  tv->reloadData();
  EXPECT_TRUE(tv->hasPendingReload());
  loop.runFor(0);
  EXPECT_FALSE(tv->hasPendingReload());
  // 4 × 50 + 100 = 300.
  EXPECT_EQ(tv->contentSize().height, 300);
  EXPECT_EQ(Texts(*tv), (std::vector<std::string>{"a", "b", "c", "e", "d"}));
  // y 210 lies past section 0's 200 points, inside section 1's row.
  EXPECT_EQ(tv->indexPathForRowAtPoint({5, 210}), (IndexPath{1, 0}));
}

TEST_F(Ui, TableReusesCellsAsRowsScrollByAndDeletes) {
  auto src = std::make_shared<Source>();
  src->rows = {{}};
  for (int i = 0; i < 40; ++i) src->rows[0].push_back("row " + std::to_string(i));
  auto tv = std::make_shared<TableView>(Rect{0, 0, 320, 200});
  tv->setDataSource(src);
  tv->setDelegate(src);
  tv->layoutIfNeeded();
  EXPECT_EQ(tv->visibleCells().size(), 4u);  // 200 / 50
  // 1500 points at 50 a row put row 30 at the top.
  tv->simulateDrag({0, -1500}, 30);
  EXPECT_EQ(tv->indexPathsForVisibleRows().front(), (IndexPath{0, 30}));
  // At most 6 cells were built while 30 rows passed by, so cells were reused.
  EXPECT_LE(src->made, 6);  // cells came back from the pool
  EXPECT_EQ(tv->cellForRowAtIndexPath({0, 31})->displayedText(), "row 31");

  // The data source changes first and the table is told afterwards; then row 31 shows what was row
  // 32.
  src->rows[0].erase(src->rows[0].begin() + 31);
  tv->deleteRowsAtIndexPaths({{0, 31}}, TableViewRowAnimation::Automatic);
  EXPECT_EQ(tv->numberOfRowsInSection(0), 39);
  EXPECT_EQ(tv->cellForRowAtIndexPath({0, 31})->displayedText(), "row 32");

  // A section deletion inside a batch.
  src->rows.push_back({"x"});
  tv->reloadData();
  EXPECT_EQ(tv->numberOfSections(), 2);
  // Between beginUpdates and endUpdates the data changes and the section deletion is applied at
  // endUpdates.
  tv->beginUpdates();
  src->rows.pop_back();
  tv->deleteSections({1}, TableViewRowAnimation::Automatic);
  tv->endUpdates();
  EXPECT_EQ(tv->numberOfSections(), 1);

  tv->tapRowAtIndexPath({0, 33});
  EXPECT_EQ(src->selected, (std::vector<IndexPath>{{0, 33}}));
  EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{0, 33}));
}

TEST_F(Ui, TableBroughtBackInRangeWhenItsContentShrinks) {
  auto src = std::make_shared<Source>();
  auto fill = [&](int n) {
    src->rows = {{}};
    for (int i = 0; i < n; ++i) src->rows[0].push_back("row " + std::to_string(i));
  };
  fill(40);
  auto tv = std::make_shared<TableView>(Rect{0, 0, 320, 200});
  tv->setDataSource(src);
  tv->setDelegate(src);
  tv->layoutIfNeeded();
  // 40 rows × 50 = 2000 points minus the 200-point view: 1800 is the farthest offset.
  tv->setContentOffset({0, 1800});  // the end of 40 rows of 50

  // The last rows deleted: the list ends at its new last row.
  src->rows[0].resize(30);
  std::vector<IndexPath> gone;
  for (int r = 30; r < 40; ++r) gone.push_back({0, r});
  tv->deleteRowsAtIndexPaths(gone, TableViewRowAnimation::Automatic);
  // 30 rows leave 1500 − 200 = 1300 as the farthest offset, and the offset is brought back to it.
  EXPECT_EQ(tv->contentOffset().y, 1300);
  EXPECT_EQ(tv->indexPathsForVisibleRows().back(), (IndexPath{0, 29}));
  // A reload shorter than the list's height: back at the top.
  fill(2);
  tv->reloadData();
  tv->layoutIfNeeded();
  // Two rows fill 100 points, less than the view's height, so 0 is the only offset left.
  EXPECT_EQ(tv->contentOffset().y, 0);
  EXPECT_EQ(Texts(*tv), (std::vector<std::string>{"row 0", "row 1"}));
  // An offset within the new range stays, and so does one that a finger holds.
  fill(40);
  tv->reloadData();
  tv->layoutIfNeeded();
  tv->setContentOffset({0, 700});
  fill(30);
  tv->reloadData();
  tv->layoutIfNeeded();
  // 30 rows allow up to 1300, so 700 stays.
  EXPECT_EQ(tv->contentOffset().y, 700);
  tv->beginDragging();
  tv->setContentOffset({0, 1350});
  fill(29);
  tv->reloadData();
  tv->layoutIfNeeded();
  // 29 rows allow only 1250, yet 1350 is kept because the drag begun above still holds it.
  EXPECT_EQ(tv->contentOffset().y, 1350);
  tv->endDragging();
}

// ---------------------------------------------------------------- text input

class FieldLimit : public TextFieldDelegate {
 public:
  std::vector<std::string> calls;
  bool textFieldShouldBeginEditing(TextField&) override { return true; }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
  bool shouldChangeCharactersInRange(TextField& tf, const TextRange& r,
                                     const std::string& s) override {
    return r.location < 4;  // at most four characters (UTF-16 units)
  }
  bool textFieldShouldReturn(TextField& tf) override {
    // Resigning here is what ends editing on return: the keyboard hides and "end" is logged.
    tf.resignFirstResponder();
    return true;
  }
};

TEST_F(Ui, TextFieldTypingGoesThroughTheDelegate) {
  auto window = std::make_shared<Window>();
  auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
  window->addSubview(field);
  auto d = std::make_shared<FieldLimit>();
  field->setDelegate(d);
  window->sendTouch(TouchPhase::Began, {20, 110});
  window->sendTouch(TouchPhase::Ended, {20, 110});
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(Keyboard::isVisible());
  // Only the changes at locations 0 to 3 pass, each kanji being one UTF-16 unit, so four
  // characters go in and 4 is returned.
  EXPECT_EQ(field->insertText("太郎abc"), 4u);
  EXPECT_EQ(field->text(), "太郎ab");
  // A newline goes to textFieldShouldReturn instead of into the text.
  field->insertText("\n");
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(d->calls, (std::vector<std::string>{"begin", "end"}));
  // The emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units.
  EXPECT_EQ(Utf16Length("a😀"), 3u);
}

// A window holding one of each kind of text control: a field and a text view.
struct TextControls {
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
  std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect{10, 200, 200, 100});
  TextControls() {
    window->addSubview(field);
    window->addSubview(view);
  }
};

TEST_F(Ui, TypedBytesThatAreNoUtf8NeverLeaveHalfACharacterInTheText) {
  // Text from outside (a clipboard, an input method) may hold bytes that make no character: a
  // field and a text view keep well-formed UTF-8, each broken sequence one U+FFFD.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string typed;
    std::string kept;
  };
  const Case cases[] = {
      {"well formed", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xA4",
       "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xA4"},
      {"cut at the end", "P\xE3\x81", "P" + r},
      {"lead without its bytes", std::string("\xF0") + "AB", r + "AB"},
      {"stray continuation bytes", std::string("a\x80\xBF") + "b", "a" + r + r + "b"},
      {"overlong", "\xC0\xAF!", r + r + "!"},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes that begin nothing", "\xFE\xFF", r + r},
  };
  TextControls controls;
  auto& field = controls.field;
  auto& view = controls.view;
  // Both controls are cleared and given the same bytes, so they must agree byte for byte on the
  // replacement.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setText("");
    view->setText("");
    field->insertText(c.typed);
    view->insertText(c.typed);
    EXPECT_EQ(field->text(), c.kept);
    EXPECT_EQ(view->text(), c.kept);
    // Deleting goes back over whole characters down to nothing.
    for (int i = 0; i < 8; ++i) {
      field->deleteBackward();
      view->deleteBackward();
    }
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(view->text(), "");
  }
}

TEST_F(Ui, DeleteAndTheArrowsGoOverWholeCharactersAsTheUserSeesThem) {
  // An accented letter written with a combining accent, an emoji with its skin tone, a family of
  // joined emoji and a flag are each one character: one delete takes the whole of it and the
  // caret never stands inside it.
  struct Case {
    const char* name;
    std::string last;   // the character typed after "A"
    std::size_t units;  // its length in UTF-16 units
  };
  const Case cases[] = {
      {"combining accent", "e\u0301", 2},
      {"skin tone", "\U0001F44D\U0001F3FD", 4},
      {"joined emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 8},
      {"flag", "\U0001F1EF\U0001F1F5", 4},
      {"one code point", "\u65E5", 1},
  };
  TextControls controls;
  auto& field = controls.field;
  auto& view = controls.view;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool inView : {false, true}) {
      SCOPED_TRACE(inView ? "text view" : "field");
      // The same steps for either control: after typing "A" + c.last + "B" the caret is at the
      // end; one left arrow lands before B at 1 + units, another before the cluster at 1, not
      // inside it.
      auto check = [&](auto& input) {
        input.becomeFirstResponder();
        input.setText("");
        input.insertText("A" + c.last + "B");
        input.moveCaret(-1);
        EXPECT_EQ(input.selectedRange().location, 1 + c.units);
        input.moveCaret(-1);
        EXPECT_EQ(input.selectedRange().location, 1u);
        input.moveCaret(1);
        EXPECT_EQ(input.selectedRange().location, 1 + c.units);
        // One delete from just after the cluster removes all its units, e.g. 8 for the joined
        // emoji, leaving "AB" with the caret at 1.
        input.deleteBackward();
        EXPECT_EQ(input.text(), "AB");
        EXPECT_EQ(input.selectedRange().location, 1u);
      };
      if (inView)
        check(*view);
      else
        check(*field);
    }
  }
}

TEST_F(Ui, InATextThatIsNoUtf8DeleteAndTheArrowsStillNeverSplitACharacter) {
  // A text set from outside (a damaged record) may hold broken bytes among whole characters:
  // delete and the arrows then go by code points, never into the middle of one.
  TextControls controls;
  auto& field = controls.field;
  auto& view = controls.view;
  auto check = [](auto& input) {
    input.becomeFirstResponder();
    const std::string broken = "a\xFF\xE2\x82\xAC";  // "a", a broken byte, the euro sign
    input.setText(broken);
    // The last code point, the euro sign, goes as a whole, and the broken byte before it stays.
    input.deleteBackward();
    EXPECT_EQ(input.text(), "a\xFF");
    input.setText(broken);
    // One step left puts the caret before the euro sign, so the delete takes the broken byte
    // alone.
    input.moveCaret(-1);
    input.deleteBackward();
    EXPECT_EQ(input.text(), "a\xE2\x82\xAC");
  };
  {
    SCOPED_TRACE("field");
    check(*field);
  }
  {
    SCOPED_TRACE("text view");
    check(*view);
  }
}

TEST_F(Ui, ATapPutsTheCaretWhereItFallsInTheText) {
  // A form as the account screens make it: a tap anywhere on it ends the editing (its recognizer
  // acts before the control under the touch), and the text view is moved up out of the
  // keyboard's way while it is edited.
  struct MovesUp : TextViewDelegate {
    // Moves the view up 150 while it is edited and back down at the end, so its frame shows
    // whether editing is on: 350 − 150 = 200.
    void textViewDidBeginEditing(TextView& tv) override { move(tv, -150); }
    void textViewDidEndEditing(TextView& tv) override { move(tv, 150); }
    static void move(TextView& tv, double dy) {
      const Rect f = tv.frame();
      tv.setFrame({f.x(), f.y() + dy, f.width(), f.height()});
    }
  };
  auto window = std::make_shared<Window>();
  auto form = std::make_shared<View>(Rect{0, 0, 320, 568});
  window->addSubview(form);
  auto endsEditing = std::make_shared<TapGestureRecognizer>();
  // The recognizer lets the touches through, so the control under the tap still gets them after
  // the editing ends.
  endsEditing->setCancelsTouchesInView(false);
  endsEditing->addTarget(form.get(), "endEditing",
                         [&](GestureRecognizer&) { form->endEditing(true); });
  form->addGestureRecognizer(endsEditing);
  auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
  auto view = std::make_shared<TextView>(Rect{10, 350, 200, 100});
  auto movesUp = std::make_shared<MovesUp>();
  view->setDelegate(movesUp);
  form->addSubview(field);
  form->addSubview(view);
  // Converts a point from v's coordinates to the window's and sends a Began/Ended pair there.
  auto tap = [&](const View& v, const Point& p) {
    const Point w = v.convertPoint(p, nullptr);
    window->sendTouch(TouchPhase::Began, w);
    window->sendTouch(TouchPhase::Ended, w);
  };
  // Where the caret at `index` stands, in the control's coordinates.
  auto at = [](auto& input, std::size_t index) {
    // Reads the caret rectangle at index without changing the selection: the old selection is put
    // back before returning.
    const std::size_t was = input.selectedRange().location;
    input.setSelectedRange({index, 0});
    const Rect caret = input.caretRect();
    input.setSelectedRange({was, 0});
    return Point{caret.midX(), caret.midY()};
  };

  // The field: the tap that starts the editing, and a tap in the text being edited, also when a
  // long text is scrolled sideways.
  field->setText("abcdef");
  tap(*field, at(*field, 2));
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_EQ(field->selectedRange().location, 2u);
  tap(*field, at(*field, 5));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(field->selectedRange().location, 5u);
  // Sixty w's make the field scroll sideways, and the caret rectangle is taken in that scrolled
  // state, so the tap must still find 60.
  field->setText(std::string(60, 'w') + "xyz");
  tap(*field, at(*field, 60));
  EXPECT_EQ(field->selectedRange().location, 60u);
  field->resignFirstResponder();

  // The text view, moved as its editing begins and ends; the caret never falls inside a flag.
  const std::string flag = "\U0001F1EF\U0001F1F5";
  view->setText("first line\nsecond " + flag + " line");
  tap(*view, at(*view, 3));
  ASSERT_TRUE(view->isFirstResponder());
  EXPECT_EQ(view->frame().y(), 200);
  EXPECT_EQ(view->selectedRange().location, 3u);
  // "first line\n" is 11 units and "second " 7, so the flag spans 18 to 22; a tap nearer either
  // edge snaps to that edge, not inside the flag.
  const Point beforeFlag = at(*view, 18), afterFlag = at(*view, 22);
  tap(*view, {beforeFlag.x + (afterFlag.x - beforeFlag.x) * 0.4, beforeFlag.y});
  EXPECT_EQ(view->selectedRange().location, 18u);
  tap(*view, {beforeFlag.x + (afterFlag.x - beforeFlag.x) * 0.6, beforeFlag.y});
  EXPECT_EQ(view->selectedRange().location, 22u);
  // Beyond the end of a line, and below the text: its end.
  tap(*view, {190, at(*view, 3).y});
  EXPECT_EQ(view->selectedRange().location, 10u);
  // y 95 lies below the text in the 100-high view, so the caret goes to the end.
  tap(*view, {20, 95});
  EXPECT_EQ(view->selectedRange().location, Utf16Length(view->text()));
  EXPECT_TRUE(view->isFirstResponder());
  // Still 200, since the view is being edited after the taps.
  EXPECT_EQ(view->frame().y(), 200);
}

// ---------------------------------------------------------------- nib attributes and constraints

class Customizable : public View {
 public:
  using View::View;
  std::optional<std::string> cornerRadius;
  std::vector<std::string> order;
  // Records each key in order, sets cornerRadius from its own table, and hands any other key to
  // View, whose answer says whether the key was known.
  bool setValueForKey(const std::string& key, const NibValue& v) override {
    static const NibSetters<Customizable> table{
        {"cornerRadius", [](Customizable& c, const NibValue& x) { c.cornerRadius = x.asString(); }},
    };
    order.push_back(key);
    return table.apply(*this, key, v) || View::setValueForKey(key, v);
  }
  void awakeFromNib() override {
    // The radius is kept as text and turned into a number only in awakeFromNib, after all
    // attributes are set; text that is no number gives 0.
    if (cornerRadius) layer().cornerRadius = NibValue(*cornerRadius).asNumber().value_or(0);
    order.push_back("awake");
  }
};

TEST_F(Ui, NibAttributesApplyBeforeAwakeWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // Under a locale with a decimal comma, the values below are still expected to parse as 8.5 and
  // 1.5.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma where installed
  Nib::registerNib("Card", [](void*) {
    auto v = std::make_shared<Customizable>(Rect{0, 0, 100, 100});
    v->addNibAttribute("cornerRadius", "8.5");
    v->addNibAttribute("layer.borderWidth", "1.5");
    // A key that no setter knows is passed over, and loading goes on.
    v->addNibAttribute("noSuchKey", 1);
    return std::vector<std::shared_ptr<View>>{v};
  });
  auto views = Nib::loadNibNamed("Card");
  // Restored right after loading, before any assertion can return early.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(views.size(), 1u);
  auto card = std::static_pointer_cast<Customizable>(views[0]);
  EXPECT_EQ(card->layer().cornerRadius, 8.5);
  EXPECT_EQ(card->layer().borderWidth, 1.5);
  EXPECT_EQ(card->order.back(), "awake");
  // An unregistered name yields no views.
  EXPECT_TRUE(Nib::loadNibNamed("Missing").empty());
  // Registrations are process-wide, so Card is removed again.
  Nib::resetAll();
}

TEST_F(Ui, VisualFormatLaysOutACell) {
  auto cell = std::make_shared<TableViewCell>(Rect{0, 0, 320, 198});
  auto content = cell->contentView();
  auto photo = std::make_shared<View>(Rect{0, 0, 320, 120});
  auto face = std::make_shared<View>();
  auto name = std::make_shared<Label>();
  name->setText("Taro");
  auto del = std::make_shared<View>();
  for (auto& v : {photo, face, std::static_pointer_cast<View>(name), del}) content->addSubview(v);
  for (auto& v : {face, std::static_pointer_cast<View>(name), del})
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
  std::map<std::string, std::shared_ptr<View>> views{
      {"_imageBG", photo}, {"_imageFace", face}, {"_labelName", name}, {"_buttonDelete", del}};
  // | and V:| pin to the content edges, (n) fixes a size, -n- sets a gap, and a bare - gives the
  // standard 8-point spacing between siblings.
  for (const char* f : {"V:|[_buttonDelete(32)]", "[_buttonDelete(32)]|", "|-10-[_imageFace(50)]",
                        "[_imageFace]-[_labelName(100)]", "V:[_imageBG]-9-[_imageFace(50)]-|",
                        "V:[_imageBG]-[_labelName]"})
    cell->addConstraints(ConstraintsWithVisualFormat(f, views));
  std::string error;
  // A name missing from the map gives no constraints and an error text.
  EXPECT_TRUE(ConstraintsWithVisualFormat("[_nobody]", views, {}, &error).empty());
  EXPECT_FALSE(error.empty());
  cell->layoutIfNeeded();
  // Pinned to the top and right of the 320-wide cell: x = 320 − 32 = 288.
  EXPECT_EQ(del->frame(), (Rect{288, 0, 32, 32}));
  // x 10 from the edge; y is 120 + 9 below the photo.
  EXPECT_EQ(face->frame(), (Rect{10, 129, 50, 50}));
  // 10 + 50 + 8 points of standard spacing = 68, and 120 + 8 = 128 below the photo.
  EXPECT_EQ(name->frame().x(), 68);
  EXPECT_EQ(name->frame().y(), 128);
  EXPECT_EQ(name->frame().width(), 100);
}

// A superview that does not translate its autoresizing mask takes the size its subviews'
// constraints give it, with the standard spacing to its edge; one that does keeps its frame.
TEST_F(Ui, VisualFormatSizesAContentViewThatDoesNotTranslateItsMask) {
  for (bool translates : {false, true}) {
    SCOPED_TRACE(translates);
    auto cell = std::make_shared<TableViewCell>(Rect{0, 0, 0, 0});
    auto content = cell->contentView();
    content->setTranslatesAutoresizingMaskIntoConstraints(translates);
    auto photo = std::make_shared<View>(Rect{0, 0, 240, 120});
    auto face = std::make_shared<View>();
    auto name = std::make_shared<Label>();
    name->setText("Taro");
    for (auto& v : {photo, face, std::static_pointer_cast<View>(name)}) content->addSubview(v);
    for (auto& v : {face, std::static_pointer_cast<View>(name)})
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<View>> views{
        {"_imageBG", photo}, {"_imageFace", face}, {"_labelName", name}};
    for (const char* f : {"|[_imageBG]|", "|-10-[_imageFace(50)]", "[_labelName]-|",
                          "V:[_imageBG]-9-[_imageFace(50)]-|", "V:[_imageBG]-[_labelName]"})
      cell->addConstraints(ConstraintsWithVisualFormat(f, views));
    cell->layoutIfNeeded();
    EXPECT_EQ(face->frame(), (Rect{10, 129, 50, 50}));
    if (translates) {
      // A content view that translates its mask keeps its zero frame, whatever its subviews ask
      // for.
      EXPECT_EQ(content->frame(), (Rect{0, 0, 0, 0}));
    } else {
      // 240 wide from |[_imageBG]|, and 120 + 9 + 50 + 20 high, the trailing -| being 20 at an
      // edge; the label ends 20 before the right edge, at 220.
      EXPECT_EQ(content->frame(), (Rect{0, 0, 240, 120 + 9 + 50 + 20}));
      EXPECT_EQ(name->frame().maxX(), 220);
    }
  }
}

// A label placed by constraints takes the size of its new text at the next layout pass, also
// after a pass that sized it empty; its text is never cut to the old size.
TEST_F(Ui, ConstrainedLabelIsLaidOutAgainWhenItsTextChanges) {
  auto card = std::make_shared<View>(Rect{0, 0, 320, 188});
  auto date = std::make_shared<Label>();
  date->setTranslatesAutoresizingMaskIntoConstraints(false);
  card->addSubview(date);
  for (const char* f : {"[_labelDate]-|", "V:|-128-[_labelDate]"})
    card->addConstraints(ConstraintsWithVisualFormat(f, {{"_labelDate", date}}));
  card->layoutIfNeeded();
  // The text is empty, so the first pass gives the label no width.
  EXPECT_EQ(date->frame().width(), 0);
  for (const char* text : {"2026/12/14 18:05", "9:41", "2026/12/14 18:05"}) {
    date->setText(text);
    card->layoutIfNeeded();
    EXPECT_EQ(date->frame().width(), date->intrinsicContentSize().width) << text;
    // -| leaves 20 from the 320-wide card's right edge, so each text, short or long, ends at x
    // 300.
    EXPECT_EQ(date->frame().maxX(), 300) << text;
  }
}

// ---------------------------------------------------------------- sheets and pages

class SheetLog : public ActionSheetDelegate {
 public:
  std::vector<int> clicked;
  void clickedButtonAtIndex(ActionSheet&, int i) override { clicked.push_back(i); }
};

TEST_F(Ui, ActionSheetIndicesAndPress) {
  auto d = std::make_shared<SheetLog>();
  auto sheet = std::make_shared<ActionSheet>(
      "Share", d, "Cancel", std::nullopt, std::vector<std::string>{"Facebook", "Twitter", "Line"});
  // The other buttons take indices 0 to 2 in the order given, and cancel comes after them at 3;
  // Twitter is 1.
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  sheet->showInView(nullptr);
  ASSERT_EQ(ActionSheet::topSheet(), sheet);
  EXPECT_TRUE(ActionSheet::topSheet()->pressButtonWithTitle("Twitter"));
  EXPECT_EQ(d->clicked, (std::vector<int>{1}));
  // Pressing a button also takes the sheet down.
  EXPECT_EQ(ActionSheet::topSheet(), nullptr);
}

class Pages : public PageViewControllerDataSource {
 public:
  std::vector<std::shared_ptr<ViewController>> pages;
  // Finds a page by identity and gives -1 for one that is not among the pages; before and after
  // return nullptr past either end.
  int indexOf(ViewController& vc) {
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i].get() == &vc) return int(i);
    return -1;
  }
  std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                       ViewController& vc) override {
    int i = indexOf(vc);
    return i > 0 ? pages[std::size_t(i - 1)] : nullptr;
  }
  std::shared_ptr<ViewController> viewControllerAfter(PageViewController&,
                                                      ViewController& vc) override {
    int i = indexOf(vc);
    return i >= 0 && i + 1 < int(pages.size()) ? pages[std::size_t(i + 1)] : nullptr;
  }
  std::optional<int> presentationCount(PageViewController&) override { return int(pages.size()); }
  std::optional<int> presentationIndex(PageViewController&) override { return 0; }
};

TEST_F(Ui, PagesTurnBySwipe) {
  auto src = std::make_shared<Pages>();
  for (int i = 0; i < 3; ++i) src->pages.push_back(std::make_shared<ViewController>());
  auto pvc = std::make_shared<PageViewController>();
  pvc->setDataSource(src);
  pvc->setViewControllers({src->pages[0]}, PageViewController::Direction::Forward, false);
  auto window = std::make_shared<Window>();
  window->setRootViewController(pvc);
  window->makeKeyAndVisible();
  // Page 0 has nothing before it.
  EXPECT_FALSE(pvc->goToPreviousPage());
  window->layoutIfNeeded();
  window->sendTouch(TouchPhase::Began, {250, 300});
  // Ten moves of 15 points leftwards, 150 in all, turn to the next page.
  for (int i = 1; i <= 10; ++i) window->sendTouch(TouchPhase::Moved, {250 - 15.0 * i, 300});
  window->sendTouch(TouchPhase::Ended, {100, 300});
  EXPECT_EQ(pvc->viewControllers().front(), src->pages[1]);
  // The page control follows the turn, though presentationIndex answers 0.
  EXPECT_EQ(pvc->pageControl()->currentPage(), 1);
  EXPECT_TRUE(src->pages[1]->isVisible());
  EXPECT_FALSE(src->pages[0]->isVisible());
}

}  // namespace
