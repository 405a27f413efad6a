// The application's nibs: each one names the outlets and actions its class expects, and binds all
// of them once its class exists.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Interface/NibLayouts.h"
#include "Platform/ui/nib_layout.h"
#include "Platform/ui/renderer.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/MiniVoicePlayerArray.h"
#include "inventory.h"
#include "support/golden.h"

using namespace platform;

namespace {

// Nibs whose classes are not built yet: they may report their missing class and its outlets.
// Remove a nib from this list when its class lands.
const std::set<std::string> kPendingNibs = {"QenImagePicker"};

void Walk(const NibView& v, const std::function<void(const NibView&)>& fn) {
  fn(v);
  for (const auto& c : v.children) Walk(c, fn);
}

TEST(Nibs, EveryNibNamesItsOutletsAndActionsAndBindsThem) {
  NibLayouts::registerAll();
  for (const auto& entry : resources_test::Nibs()) {
    const NibLayout* layout = FindNibLayout(entry.name);
    ASSERT_TRUE(layout) << entry.name;
    EXPECT_EQ(layout->ownerClass, entry.ownerClass) << entry.name;
    std::multiset<std::string> outlets, actions;
    for (const auto& top : layout->topLevel) {
      Walk(top, [&](const NibView& v) {
        if (!v.outlet.empty()) outlets.insert(v.outlet);
        for (const auto& a : v.actions) actions.insert(a.first);
      });
    }
    EXPECT_EQ(outlets, std::multiset<std::string>(entry.outlets.begin(), entry.outlets.end()))
        << entry.name;
    EXPECT_EQ(actions, std::multiset<std::string>(entry.actions.begin(), entry.actions.end()))
        << entry.name;

    if (!layout->ownerIsFirstObject) continue;  // bound when its class loads it as the owner
    auto views = Nib::loadNibNamed(entry.name);
    ASSERT_FALSE(views.empty()) << entry.name;
    const auto problems = NibLayoutProblems(entry.name);
    if (kPendingNibs.count(entry.name)) {
      EXPECT_FALSE(problems.empty()) << entry.name << " binds now: take it off the pending list";
    } else {
      EXPECT_TRUE(problems.empty()) << entry.name << ": " << problems.front();
    }
  }
}

template <typename Bar>
void ExpectBarFromNib(std::shared_ptr<Bar> bar) {
  ASSERT_TRUE(bar);
  auto button = bar->buttonPlayStop.lock();
  auto slider = bar->sliderProgress.lock();
  ASSERT_TRUE(button && slider);
  EXPECT_EQ(button->superview().get(), bar.get());
  int pushActions = 0;
  for (const auto& e : button->targetActions().entries())
    if (e.key.action == "onPush:") ++pushActions;
  EXPECT_EQ(pushActions, 1);  // the nib's connection, not a second one from the bar
  EXPECT_FALSE(button->titleForState(ControlStateNormal).value_or("").empty());
}

TEST(Nibs, PlayerBarsComeFromTheirNibs) {
  NibLayouts::registerAll();
  ASSERT_TRUE(Nib::has(MiniVoicePlayer::kNibName));
  ExpectBarFromNib(MiniVoicePlayer::makeFromXIB());
  EXPECT_TRUE(NibLayoutProblems(MiniVoicePlayer::kNibName).empty());
  ExpectBarFromNib(MiniVoicePlayerArray::makeFromXIB());
  EXPECT_TRUE(NibLayoutProblems(MiniVoicePlayerArray::kNibName).empty());
}

// The layouts as drawn (before their classes fill them): nothing cut, nothing missing.
TEST(Nibs, LayoutsDrawAsDesigned) {
  NibLayouts::registerAll();
  for (const char* name : {"MiniVoicePlayer", "ProfileTopCell", "QenImagePicker"}) {
    auto views = Nib::loadNibNamed(name);
    ASSERT_FALSE(views.empty()) << name;
    if (std::string(name) != "QenImagePicker") views[0]->setBackgroundColor(Color::white());
    auto image = Renderer::renderView(*views[0]);
    ASSERT_TRUE(image) << name;
    EXPECT_TRUE(testing_support::MatchesGolden(*image, std::string("nib_") + name)) << name;
  }
}

}  // namespace
