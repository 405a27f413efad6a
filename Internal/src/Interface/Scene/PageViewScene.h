#pragma once
// The base of the paged screens (the tutorial): a page-view screen with the light status bar.
#include "Platform/ui/page_view_controller.h"

class PageViewScene : public platform::PageViewController {
 public:
  using platform::PageViewController::PageViewController;
  platform::StatusBarStyle preferredStatusBarStyle() const override {
    return platform::StatusBarStyleOver(colorBehindStatusBar());
  }
};
