#pragma once
// One picture page of the tutorial: the picture at the top of a tutorial-red page, over the
// page's other views and taking no touches, so controls below it still work.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/graphics/color.h"
#include "Platform/ui/view_controller.h"

namespace platform {
class ImageView;
}

class SubTutorialViewControl : public platform::ViewController {
 public:
  // The page index that marks the last page: no page follows it and none comes before it.
  static constexpr std::int64_t kLastPage = 2147483647;
  // RGB (233, 58, 54).
  static platform::Color TutorialRed();

  std::optional<std::string> imageName;
  std::int64_t pageIndex = 0;
  std::shared_ptr<platform::ImageView> viewImage;

  void viewDidLoad() override;
  platform::StatusBarStyle preferredStatusBarStyle() const override {
    return platform::StatusBarStyleOver(colorBehindStatusBar());
  }
};
