/*
 * Provides the base screen and the helpers it shares with RefreshTableScene: navigation defaults,
 * appearance tracking on each appearance, a home button that pops to the navigation root, and an
 * activity indicator on the navigation view. It also keeps one process-wide top screen in the
 * application context, read and written under that context's mutex.
 */
#include "Interface/Scene/Scene.h"

#include <mutex>

#include "Platform/base/context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/target_action.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UIViewControllerAPP.h"

namespace {
// The screen on top: it ends with the application context, before the run loop.
struct Top {
  std::mutex mutex;
  std::shared_ptr<platform::ViewController> screen;
};
// This state lives in the application context and is created on first use.
Top& TheTop() { return platform::AppContextState<Top>(); }
}  // namespace

void Scene::viewDidLoad() { UIViewControllerAPP::setNavigationDefault(*this); }

// Tracking runs on every appearance, not only the first.
void Scene::viewDidAppear(bool animated) { trackAppearance(); }

std::shared_ptr<UIGrayActivityIndicator> Scene::getIndicator() { return IndicatorFor(*this); }

void Scene::addHomeButton() { AddHomeButtonTo(*this); }

void Scene::onHome() { PopToRoot(*this); }

void Scene::viewControlDestroy(const void*) { dismissViewController(true); }

void Scene::setTopViewController(std::shared_ptr<platform::ViewController> vc) {
  std::lock_guard<std::mutex> lock(TheTop().mutex);
  TheTop().screen = std::move(vc);
}

std::shared_ptr<platform::ViewController> Scene::topViewController() {
  std::lock_guard<std::mutex> lock(TheTop().mutex);
  return TheTop().screen;
}

std::shared_ptr<UIGrayActivityIndicator> Scene::IndicatorFor(platform::ViewController& screen) {
  auto nav = screen.navigationController();
  std::shared_ptr<platform::View> parent;
  if (nav) {
    parent = nav->view();
    // An indicator already among the navigation view's subviews is reused, so repeated calls do
    // not add more.
    for (const auto& sub : parent->subviews())
      if (auto found = std::dynamic_pointer_cast<UIGrayActivityIndicator>(sub)) return found;
  }
  // Otherwise a new indicator is made on the navigation view, or on a null parent when the screen
  // has no navigation controller.
  return UIGrayActivityIndicator::initWithParent(parent);
}

void Scene::AddHomeButtonTo(platform::ViewController& screen) {
  auto item = platform::BarButtonItem::withImage(platform::Image::named("header_logo.png"),
                                                 platform::BarButtonItem::Style::Plain);
  // The action calls PopToRoot directly on the screen it is bound to.
  item->setTarget(
      &screen, "onHome",
      platform::ActionFor<platform::BarButtonItem>(
          &screen, [](platform::ViewController& s, platform::BarButtonItem&) { PopToRoot(s); }));
  item->setAccessibilityIdentifier("home");
  screen.navigationItem()->setRightBarButtonItem(item);
}

void Scene::PopToRoot(platform::ViewController& screen) {
  // A screen outside a navigation controller does nothing.
  if (auto nav = screen.navigationController()) nav->popToRootViewController(true);
}
