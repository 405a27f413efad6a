#pragma once
// The tutorial: a row of pages the user swipes through, its own page data source. Mode 0 (the
// first run): three picture pages, the sound page and "SceneFirst", no close button; ending it
// makes the home screen the root. Mode 1 (from the settings): the picture pages and the sound page,
// which is then the last, with a close button that dismisses it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Interface/Scene/PageViewScene.h"
#include "Platform/services/analytics.h"

class SceneTutorial : public PageViewScene, public platform::PageViewControllerDataSource {
 public:
  static constexpr std::int64_t kPageCount = 5;

  int mode = 0;
  std::vector<std::string> arrayImage;
  std::shared_ptr<platform::ViewController> subController;

  void setMode(int m) { mode = m; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The page of index `index`, or nullptr above 4.
  std::shared_ptr<platform::ViewController> viewControllerAtIndex(std::uint64_t index);

  std::shared_ptr<platform::ViewController> viewControllerBefore(
      platform::PageViewController& pvc, platform::ViewController& vc) override;
  std::shared_ptr<platform::ViewController> viewControllerAfter(
      platform::PageViewController& pvc, platform::ViewController& vc) override;
  std::optional<int> presentationCount(platform::PageViewController& pvc) override;
  std::optional<int> presentationIndex(platform::PageViewController& pvc) override;

  // Sets the default tracker's screen name and sends a screen view at once.
  static void setScreenName(const std::string& name);

  // Ends the first-run tutorial (goHome).
  void reqEnd();
  void goHome();
  void closeTutorial();

  // The three picture names for the device's language.
  static std::vector<std::string> PictureNames();

 private:
  void leftButtonForHome();
};
