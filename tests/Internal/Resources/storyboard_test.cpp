// The storyboard "Main_iPhone": every scene the application asks for is registered (or waits on
// the one list below for its screen), instantiates its own class, and connects its outlets and
// actions.
#include "Platform/ui/storyboard.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <typeinfo>

#include "Interface/MainStoryboard.h"
#include "Platform/ui/control.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/navigation_item.h"
#include "inventory.h"
#include "support/app_env.h"

using namespace platform;

namespace {

// Scenes whose screens are not built yet. Take a scene off this list when its screen is
// registered in MainStoryboard.cpp; the test fails until you do.
const std::set<std::string> kPendingScenes = {};

std::string ClassName(const ViewController& vc) {
  int status = 0;
  const char* mangled = typeid(vc).name();
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void Walk(const std::shared_ptr<View>& v, const std::function<void(View&)>& fn) {
  if (!v) return;
  fn(*v);
  for (const auto& child : v->subviews()) Walk(child, fn);
}

class Storyboard_ : public ::testing::Test {
 protected:
  testing_support::AppEnv env;
};

TEST_F(Storyboard_, EveryRegisteredSceneInstantiatesItsScreenAndConnectsItsOutlets) {
  EXPECT_EQ(ClassName(PlaceholderViewController("x")), "PlaceholderViewController");
  MainStoryboard::registerScenes();
  auto board = Storyboard::named(MainStoryboard::kName);
  EXPECT_EQ(board->initialSceneIdentifier(), "SceneTutorial");

  for (const auto& scene : resources_test::Scenes()) {
    SCOPED_TRACE(scene.identifier);
    if (kPendingScenes.count(scene.identifier)) {
      EXPECT_FALSE(board->hasScene(scene.identifier))
          << "registered now: take it off the pending list";
      // Until then the storyboard answers a placeholder naming it.
      auto placeholder = std::dynamic_pointer_cast<PlaceholderViewController>(
          board->instantiateViewControllerWithIdentifier(scene.identifier));
      ASSERT_TRUE(placeholder);
      EXPECT_EQ(placeholder->sceneIdentifier(), scene.identifier);
      continue;
    }
    ASSERT_TRUE(board->hasScene(scene.identifier)) << "missing from MainStoryboard.cpp";
    auto made = board->instantiateViewControllerWithIdentifier(scene.identifier);
    ASSERT_TRUE(made);
    std::shared_ptr<ViewController> screen = made;
    auto nav = std::dynamic_pointer_cast<NavigationController>(made);
    if (nav && (scene.inNavigation || resources_test::ReachedByTransitionOnly(scene.identifier))) {
      ASSERT_FALSE(nav->viewControllers().empty());
      screen = nav->viewControllers().front();
    } else {
      EXPECT_EQ(bool(nav), scene.inNavigation) << "navigation controller expected";
    }
    ASSERT_TRUE(screen);
    EXPECT_EQ(ClassName(*screen), scene.screenClass);

    // Outlets: views named by the outlet; actions: sent by a control or a bar button item.
    std::set<std::string> ids, actions;
    Walk(screen->view(), [&](View& v) {
      if (!v.accessibilityIdentifier().empty()) ids.insert(v.accessibilityIdentifier());
      if (auto* control = dynamic_cast<Control*>(&v)) {
        for (const auto& e : control->targetActions().entries()) actions.insert(e.key.action);
      }
    });
    auto item = screen->navigationItem();
    for (const auto* items : {&item->leftBarButtonItems(), &item->rightBarButtonItems()}) {
      for (const auto& b : *items) {
        if (!b) continue;
        for (const auto& e : b->targetActions().entries()) actions.insert(e.key.action);
        Walk(b->customView(), [&](View& v) {
          if (auto* control = dynamic_cast<Control*>(&v)) {
            for (const auto& e : control->targetActions().entries()) actions.insert(e.key.action);
          }
        });
      }
    }
    for (const auto& outlet : scene.outlets) EXPECT_TRUE(ids.count(outlet)) << "outlet " << outlet;
    for (const auto& action : scene.actions)
      EXPECT_TRUE(actions.count(action)) << "action " << action;
  }
}

}  // namespace
