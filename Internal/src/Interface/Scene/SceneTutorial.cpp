/*
 * Drives the tutorial pager and builds its pages on demand. Each page carries its position in
 * pageIndex, and the data source reads that index back from the shown page to find its neighbours;
 * kLastPage marks a page with none. The mode, which must be set before the view loads, decides
 * whether the sound page is last, how many dots show and whether a close item is added. Ending the
 * first-run pages makes the home screen the root and clears the first-launch flag.
 */
#include "Interface/Scene/SceneTutorial.h"

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/FirstRun.h"
#include "Interface/Scene/SceneFirst.h"
#include "Interface/Scene/SubTutorialSoundPlay.h"
#include "Interface/Scene/SubTutorialViewControl.h"
#include "Platform/base/weak.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Services/Languages.h"
#include "Services/NETBase.h"
#include "Services/UIViewControllerAPP.h"
#include "Services/UserDataManager.h"

namespace {

// Pages 0 to 2 are pictures, page 3 plays the sound and page 4 is "SceneFirst".
constexpr std::uint64_t kPictures = 3;
constexpr std::uint64_t kSoundPage = 3;
constexpr std::uint64_t kFirstPage = 4;

std::int64_t IndexOf(platform::ViewController& vc) {
  auto* page = dynamic_cast<SubTutorialViewControl*>(&vc);
  // A page that is not a tutorial page counts as the last, so it gets no neighbours.
  return page ? page->pageIndex : SubTutorialViewControl::kLastPage;
}

}  // namespace

std::vector<std::string> SceneTutorial::PictureNames() {
  if (Languages::IsJapanese())
    return {"tutorial_jp01.png", "tutorial_jp02.png", "tutorial_jp03.png"};
  return {"tutorial_01.png", "tutorial_02.png", "tutorial_03.png"};
}

void SceneTutorial::viewDidLoad() {
  PageViewScene::viewDidLoad();
  UIViewControllerAPP::setNavigationDefault(*this);
  view()->setBackgroundColor(SubTutorialViewControl::TutorialRed());

  arrayImage = PictureNames();
  setDataSource(platform::SharedFrom(this));
  subController = viewControllerAtIndex(0);
  setViewControllers({subController}, Direction::Forward, false);

  // The shared page-control look applies to controls made later. It is also copied onto this
  // pager's own control, if it has one, so that control matches at once.
  auto& look = platform::PageControl::appearance();
  look.pageIndicatorTintColor = platform::Color::lightGray();
  look.currentPageIndicatorTintColor = platform::Color::white();
  look.backgroundColor = SubTutorialViewControl::TutorialRed();
  if (auto dots = pageControl()) {
    dots->setPageIndicatorTintColor(look.pageIndicatorTintColor);
    dots->setCurrentPageIndicatorTintColor(look.currentPageIndicatorTintColor);
    dots->setBackgroundColor(look.backgroundColor);
  }

  navigationItem()->setTitle(NETBase::Localized("Tutorial"));
  // The close item is added only when no left item is already set, and leftButtonForHome itself
  // adds it only in mode 1.
  if (navigationItem()->leftBarButtonItems().empty()) leftButtonForHome();
}

void SceneTutorial::leftButtonForHome() {
  if (mode != 1) return;
  auto close = platform::BarButtonItem::withTitle(NETBase::Localized("Close"),
                                                  platform::BarButtonItem::Style::Bordered);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The item holds the tutorial weakly, so it does not keep the tutorial alive.
  close->setTarget(this, "closeTutorial", [weak](platform::BarButtonItem&) {
    if (auto self = std::dynamic_pointer_cast<SceneTutorial>(weak.lock())) self->closeTutorial();
  });
  close->setAccessibilityIdentifier("closeTutorial");
  navigationItem()->setLeftBarButtonItem(close);
}

void SceneTutorial::viewWillAppear(bool animated) {
  PageViewScene::viewWillAppear(animated);
  setScreenName("SceneTutorial");
}

void SceneTutorial::setScreenName(const std::string& name) {
  // With no default tracker, nothing is sent.
  if (auto tracker = platform::Analytics::Instance()->defaultTracker()) {
    tracker->setScreenName(name);
    tracker->sendAppView();
  }
}

std::shared_ptr<platform::ViewController> SceneTutorial::viewControllerAtIndex(
    std::uint64_t index) {
  if (index > kFirstPage) return nullptr;
  std::shared_ptr<SubTutorialViewControl> page;
  if (index < kPictures) {
    page = std::make_shared<SubTutorialViewControl>();
    // A picture page past the end of arrayImage is made without an image name.
    if (index < arrayImage.size()) page->imageName = arrayImage[index];
  } else if (index == kSoundPage) {
    page = std::make_shared<SubTutorialSoundPlay>();
  } else {
    auto board = storyboard() ? storyboard() : platform::Storyboard::named(MainStoryboard::kName);
    page = std::dynamic_pointer_cast<SubTutorialViewControl>(
        board->instantiateViewControllerWithIdentifier("SceneFirst"));
    // Falls back to a plain SceneFirst when the storyboard gives nothing of the tutorial page
    // type.
    if (!page) page = std::make_shared<SceneFirst>();
  }
  page->pageIndex = static_cast<std::int64_t>(index);
  // In mode 1 the sound page is marked last, so the pager offers no page before it or after it.
  if (mode == 1 && index == kSoundPage) page->pageIndex = SubTutorialViewControl::kLastPage;
  return page;
}

std::shared_ptr<platform::ViewController> SceneTutorial::viewControllerBefore(
    platform::PageViewController&, platform::ViewController& vc) {
  const std::int64_t p = IndexOf(vc);
  // Index 0 has nothing before it; from page 2, for example, this builds page 1.
  if (p == 0 || p == SubTutorialViewControl::kLastPage) return nullptr;
  return viewControllerAtIndex(static_cast<std::uint64_t>(p - 1));
}

std::shared_ptr<platform::ViewController> SceneTutorial::viewControllerAfter(
    platform::PageViewController&, platform::ViewController& vc) {
  const std::int64_t p = IndexOf(vc);
  // From page 4 this asks for index 5, which viewControllerAtIndex answers with nullptr, so the
  // pages end there.
  if (p == SubTutorialViewControl::kLastPage) return nullptr;
  return viewControllerAtIndex(static_cast<std::uint64_t>(p + 1));
}

std::optional<int> SceneTutorial::presentationCount(platform::PageViewController&) {
  // Five dots for the first run and four for the mode without "SceneFirst"; presentationIndex
  // always starts the dots at the first.
  return mode == 0 ? 5 : 4;
}

std::optional<int> SceneTutorial::presentationIndex(platform::PageViewController&) { return 0; }

void SceneTutorial::reqEnd() { goHome(); }

void SceneTutorial::goHome() {
  // Replaces the root with the home screen, then records that the first launch is over.
  FirstRun::MakeHomeRoot(*this, true);
  UserDataManager::Instance()->setFirstLaunch(false);
}

void SceneTutorial::closeTutorial() { dismissViewController(true); }
