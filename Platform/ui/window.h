#pragma once
// The application's window: a view the size of the screen that shows its root controller's view
// and, above it, the views of the presented chain.
#include <functional>
#include <memory>

#include "Platform/ui/view.h"
#include "Platform/ui/view_controller.h"

namespace platform {

class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Shows `vc`'s view in place of the old root's (whose presented screens leave the window too).
  // When the window is visible, the old screen disappears and the new one appears.
  void setRootViewController(std::shared_ptr<ViewController> vc);
  // Makes this the application's key window and shows it (the root appears).
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  bool isVisible() const { return visible_; }

  // The root's top-most presented screen (the root itself when nothing is presented).
  std::shared_ptr<ViewController> topViewController() const;
  // The screen whose status bar style counts: the top presented screen, then into navigation
  // stacks' top screens.
  std::shared_ptr<ViewController> statusBarController() const;
  StatusBarStyle statusBarStyle() const;
  void statusBarAppearanceChanged() { statusBarStyleVersion_++; }
  int statusBarStyleVersion() const { return statusBarStyleVersion_; }

  // Delivers one touch in window coordinates: hit-tests on Began, then sends the touch to the
  // gesture recognizers of the hit view and its ancestors and to the view itself. Returns the view
  // the touch went to (null when nothing takes it).
  std::shared_ptr<View> sendTouch(TouchPhase phase, const Point& location, int tapCount = 1);
  // The view the current touch sequence belongs to.
  std::shared_ptr<View> touchedView() const { return touchView_.lock(); }

 private:
  std::shared_ptr<ViewController> root_;
  bool visible_ = false;
  int statusBarStyleVersion_ = 0;
  std::weak_ptr<View> touchView_;
  std::vector<std::weak_ptr<GestureRecognizer>> touchRecognizers_;
  bool touchCancelledForView_ = false;
  Point lastTouch_;
};

}  // namespace platform
