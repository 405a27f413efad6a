#pragma once
// The base of the plain screens: the application's bar look, a status bar readable on what lies
// behind it, the busy overlay shared by a navigation stack, the home button, and the analytics
// screen name reported at every appearance.
#include <memory>

#include "Platform/services/analytics.h"
#include "Platform/ui/view_controller.h"

class UIGrayActivityIndicator;

class Scene : public platform::ViewController, public platform::TrackedScreen {
 public:
  void viewDidLoad() override;
  // Reports the screen name; a screen sets its name before calling this.
  void viewDidAppear(bool animated) override;
  platform::StatusBarStyle preferredStatusBarStyle() const override {
    return platform::StatusBarStyleOver(colorBehindStatusBar());
  }

  std::shared_ptr<UIGrayActivityIndicator> getIndicator();
  void addHomeButton();
  void onHome();
  // Dismisses the screen, animated; the argument is not read.
  void viewControlDestroy(const void* sender = nullptr);

  // The class-wide top screen (the home screen sets itself); held for the whole process.
  static void setTopViewController(std::shared_ptr<platform::ViewController> vc);
  static std::shared_ptr<platform::ViewController> topViewController();

  // Shared by every screen base: the first busy overlay among the navigation view's subviews,
  // else a new one laid over it (without a navigation controller, one without a parent).
  static std::shared_ptr<UIGrayActivityIndicator> IndicatorFor(platform::ViewController& screen);
  // The home button ("header_logo.png") on the right of the bar, popping to the stack's root.
  static void AddHomeButtonTo(platform::ViewController& screen);
  static void PopToRoot(platform::ViewController& screen);
};
