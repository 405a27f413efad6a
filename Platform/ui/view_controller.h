#pragma once
// View controllers: a lazily loaded view, the appearance lifecycle, containment, and modal
// presentation (the presented / presenting chain). Transitions are immediate: the will/did
// callbacks and any completion run before present/dismiss/push return; an animated one still
// keeps the window from taking touches for its duration (see Window::beginTransition).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/geometry.h"
#include "Platform/ui/navigation_item.h"

namespace platform {

class NavigationController;
class Storyboard;
class View;

enum class StatusBarStyle { Default = 0, LightContent = 1 };

// The style whose text (black for Default, white for LightContent) reads better on `behind`: the
// one of the higher contrast ratio (relative luminance, as accessibility guidelines measure it).
StatusBarStyle StatusBarStyleOver(const Color& behind);
// The contrast ratio of two opaque colours (1 to 21).
double ContrastRatio(const Color& a, const Color& b);

class ViewController;

// A storyboard transition being performed (see ViewController::performSegueWithIdentifier).
struct StoryboardSegue {
  std::string identifier;
  std::shared_ptr<ViewController> source;
  std::shared_ptr<ViewController> destination;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // ---- the view
  // Loads the view on first use (loadView, then viewDidLoad).
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return bool(view_); }
  // Replaces the view (a nil view unloads it; the next view() loads again).
  void setView(std::shared_ptr<View> v);
  // Makes the view. The base makes a plain white view the size of the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // True between viewDidAppear and viewWillDisappear.
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  // ---- identity and bar
  const std::optional<std::string>& title() const { return title_; }
  virtual void setTitle(std::optional<std::string> t);
  std::shared_ptr<NavigationItem> navigationItem();
  // The nearest navigation controller up the parent chain.
  std::shared_ptr<NavigationController> navigationController() const;
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  // What the status bar lies on for this screen: its navigation bar when one is shown, else the
  // background of the front-most view under the middle of the status bar (black without one).
  Color colorBehindStatusBar() const;
  virtual bool prefersStatusBarHidden() const { return false; }
  void setNeedsStatusBarAppearanceUpdate();
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool v) { hidesBottomBarWhenPushed_ = v; }
  // The storyboard (and scene identifier) this controller was made from, if any.
  std::shared_ptr<Storyboard> storyboard() const { return storyboard_.lock(); }
  const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }

  // ---- containment
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
    return children_;
  }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}

  // ---- modal presentation
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const;
  // Presents `vc` full screen over this controller's presentation context (the root of its
  // container chain). Refused, with a log line, when that context already presents a screen.
  void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion = nullptr);
  // Dismisses what this controller presents (with everything above it), or, when it presents
  // nothing, dismisses this controller from its presenter.
  void dismissViewController(bool animated, std::function<void()> completion = nullptr);
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }

  // ---- storyboard transitions
  // Instantiates the segue's destination from this controller's storyboard, calls
  // prepareForSegue, then pushes it (when this controller is in a navigation stack and the segue is
  // a push) or presents it. False when the storyboard knows no such segue.
  bool performSegueWithIdentifier(const std::string& identifier, const void* sender = nullptr);
  virtual void prepareForSegue(StoryboardSegue& segue, const void* sender) {}
  virtual bool shouldPerformSegueWithIdentifier(const std::string& identifier, const void* sender) {
    return true;
  }

  // ---- appearance forwarding (containers and the window call these)
  // The children whose views are currently shown (a navigation controller: its top).
  virtual std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const {
    return children_;
  }
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  // The controller and its presented chain's top-most screen.
  std::shared_ptr<ViewController> topPresentedViewController();

 protected:
  // The root of this controller's container chain (itself when it has no parent).
  std::shared_ptr<ViewController> presentationContext();

 private:
  friend class Storyboard;
  friend class NavigationController;
  friend class Window;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  void setParent(const std::shared_ptr<ViewController>& p);

  std::shared_ptr<View> view_;
  std::optional<std::string> title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::weak_ptr<Storyboard> storyboard_;
  std::string storyboardIdentifier_;
  Appearance appearance_ = Appearance::Disappeared;
  bool pendingAnimated_ = false;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool hidesBottomBarWhenPushed_ = false;
  bool loadingView_ = false;
};

}  // namespace platform
