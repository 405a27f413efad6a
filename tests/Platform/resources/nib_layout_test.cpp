// Nib layouts bound by name: classes made from the class table, outlets and actions connected on
// the file's owner, and whatever cannot be bound reported instead of failing.
#include "Platform/ui/nib_layout.h"

#include <gtest/gtest.h>

#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/table_view.h"

using namespace platform;

namespace {

// A view class for the layout to make. button is held weakly and title strongly; pushes and awoken
// count actions and wake-ups.
class Bar : public View {
 public:
  using View::View;
  std::weak_ptr<Button> button;
  std::shared_ptr<Label> title;
  int pushes = 0;
  int awoken = 0;
  // The base awakeFromNib runs first; the fontSize check below relies on attributes being applied
  // on waking.
  void awakeFromNib() override {
    View::awakeFromNib();
    ++awoken;
  }
};

// A file's owner that is not a view (a screen, say).
struct Owner {
  std::weak_ptr<Label> caption;
  int cancels = 0;
};

// Registers Bar as a makeable view with two outlets and one action. Owner is not a view, so it
// gets outlets and an action only.
void RegisterClasses() {
  NibClass<Bar>("TestBar")
      .view()
      .outlet("button", &Bar::button)
      .outlet("title", &Bar::title)
      .action("onPush:", [](Bar& b, Control&) { ++b.pushes; })
      .add();
  NibClass<Owner>("TestOwner")
      .outlet("caption", &Owner::caption)
      .action("cancel:", [](Owner& o, Control&) { ++o.cancels; })
      .add();
}

// A bar with a button bound to outlet "button" and to onPush: on touch-up-inside, and a label
// bound to "title" with a fontSize attribute and a configure step that sets its text.
NibView BarSpec(const std::string& className) {
  NibView bar{.className = className, .frame = Rect(0, 0, 200, 40)};
  bar.children = {
      {.className = "UIButton",
       .frame = Rect(0, 0, 40, 40),
       .outlet = "button",
       .actions = {{"onPush:", ControlEventTouchUpInside}}},
      {.className = "UILabel",
       .frame = Rect(44, 0, 150, 40),
       .outlet = "title",
       .attributes = {{"fontSize", 20}},
       .configure = [](View& v) { static_cast<Label&>(v).setText("hello"); }},
  };
  return bar;
}

TEST(NibLayout, MakesItsClassAndBindsOutletsAndActionsOnTheFirstObject) {
  RegisterClasses();
  // ownerIsFirstObject is left at its default here, so the bar made from the first top-level spec
  // is the object bound.
  RegisterNibLayout(
      {.name = "TestBarNib", .ownerClass = "TestBar", .topLevel = {BarSpec("TestBar")}});
  auto views = Nib::loadNibNamed("TestBarNib");
  ASSERT_EQ(views.size(), 1u);
  auto bar = std::dynamic_pointer_cast<Bar>(views[0]);
  ASSERT_TRUE(bar);
  EXPECT_TRUE(NibLayoutProblems("TestBarNib").empty());
  auto button = bar->button.lock();
  ASSERT_TRUE(button && bar->title);
  EXPECT_EQ(bar->title->text(), "hello");
  EXPECT_EQ(bar->title->font().pointSize, 20);  // user-defined attributes applied on waking
  // The spec gives no identifier, so the button carries its outlet name.
  EXPECT_EQ(button->accessibilityIdentifier(), "button");
  EXPECT_EQ(bar->awoken, 1);
  button->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(bar->pushes, 1);
  // Each load makes new views.
  auto again = Nib::loadNibNamed("TestBarNib");
  EXPECT_NE(again[0], views[0]);
}

TEST(NibLayout, BindsOnAnOwnerGivenByTheLoader) {
  RegisterClasses();
  NibView root{.className = "UIView", .frame = Rect(0, 0, 100, 100)};
  root.children = {{.className = "UILabel", .outlet = "caption"},
                   {.className = "UIButton",
                    .actions = {{"cancel:", ControlEventTouchUpInside}},
                    .accessibilityIdentifier = "cancel"}};
  RegisterNibLayout({.name = "TestOwned",
                     .ownerClass = "TestOwner",
                     .ownerIsFirstObject = false,
                     .topLevel = {root}});
  Owner owner;
  // With ownerIsFirstObject false, outlets and actions are bound on the object passed here, not on
  // any made view.
  auto views = Nib::loadNibNamed("TestOwned", &owner);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_TRUE(NibLayoutProblems("TestOwned").empty());
  EXPECT_TRUE(owner.caption.lock());
  // Index 1 follows the order of root.children: the label, then the button.
  auto cancel = std::dynamic_pointer_cast<Button>(views[0]->subviews()[1]);
  ASSERT_TRUE(cancel);
  cancel->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(owner.cancels, 1);

  // Without an owner nothing is bound, and the layout says so.
  Nib::loadNibNamed("TestOwned");
  // The problems list answers for the latest load, which had no owner.
  EXPECT_EQ(NibLayoutProblems("TestOwned"),
            (std::vector<std::string>{"outlet caption", "action cancel:"}));
}

// Classes that are not registered fall back to their baseClass. inContentView puts the label in
// the cell's content view, so the content view holds only the label. The owner class is not
// registered either, so both outlets fail.
TEST(NibLayout, ReportsWhatItCannotBindAndStillMakesTheViews) {
  RegisterClasses();
  NibView cell{
      .className = "NotBuiltYetCell", .baseClass = "UITableViewCell", .frame = Rect(0, 0, 320, 80)};
  cell.children = {
      {.className = "FancyLabel", .baseClass = "UILabel", .outlet = "title", .inContentView = true},
      {.className = "UIButton", .outlet = "button"}};
  RegisterNibLayout({.name = "TestMissing", .ownerClass = "NotBuiltYetCell", .topLevel = {cell}});
  auto views = Nib::loadNibNamed("TestMissing");
  ASSERT_EQ(views.size(), 1u);
  auto made = std::dynamic_pointer_cast<TableViewCell>(views[0]);
  ASSERT_TRUE(made);
  ASSERT_EQ(made->contentView()->subviews().size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<Label>(made->contentView()->subviews()[0]));
  EXPECT_EQ(NibLayoutProblems("TestMissing"),
            (std::vector<std::string>{"class NotBuiltYetCell", "class FancyLabel", "outlet title",
                                      "outlet button"}));

  // An outlet of the wrong type is not set.
  NibView wrong = BarSpec("TestBar");
  // A label cannot fill the button outlet, and the onPush: action on that child is reported too.
  wrong.children[0].className = "UILabel";  // "button" wants a button
  RegisterNibLayout({.name = "TestWrongType", .ownerClass = "TestBar", .topLevel = {wrong}});
  auto bar = std::dynamic_pointer_cast<Bar>(Nib::loadNibNamed("TestWrongType")[0]);
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->button.lock());
  EXPECT_EQ(NibLayoutProblems("TestWrongType"),
            (std::vector<std::string>{"outlet button", "action onPush:"}));
}

}  // namespace
