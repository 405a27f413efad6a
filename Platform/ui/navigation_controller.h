#pragma once
// Navigation controllers: a stack of screens under a navigation bar, with push, pop and a global
// appearance for every bar.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ui/navigation_item.h"
#include "Platform/ui/view.h"
#include "Platform/ui/view_controller.h"

namespace platform {

class Image;

class NavigationBar : public View {
 public:
  // Values every bar takes unless it sets its own.
  struct Appearance {
    std::optional<Color> barTintColor;
    std::optional<Color> tintColor;
    std::optional<TextAttributes> titleTextAttributes;
    std::shared_ptr<Image> backgroundImage;
  };
  static Appearance& appearance();
  static void resetAppearance();

  NavigationBar();
  explicit NavigationBar(const Rect& frame);

  // Own value, else the appearance's (absent: the default translucent white bar).
  std::optional<Color> barTintColor() const;
  void setBarTintColor(std::optional<Color> c);
  std::optional<TextAttributes> titleTextAttributes() const;
  void setTitleTextAttributes(std::optional<TextAttributes> a);
  std::shared_ptr<Image> backgroundImage() const;
  void setBackgroundImage(std::shared_ptr<Image> i);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }

  // The items, bottom to top; the top item is shown, the one below names the back button.
  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  std::shared_ptr<NavigationItem> topItem() const {
    return items_.empty() ? nullptr : items_.back();
  }
  std::shared_ptr<NavigationItem> backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
  }
  // The back button's title: the back item's own back item title, its title, or "Back" in the
  // user's language.
  std::string backButtonTitle() const;
  bool showsBackButton() const;
  // What the back button does (the navigation controller pops).
  void setBackAction(std::function<void()> fn) { backAction_ = std::move(fn); }
  void pressBack();

  // The title text shown (the top item's title).
  std::string displayedText() const override;
  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  std::optional<Color> ownTintColor() const override;

 private:
  void rebuildItemViews();
  std::optional<Color> barTintColor_;
  std::optional<TextAttributes> titleTextAttributes_;
  std::shared_ptr<Image> backgroundImage_;
  bool translucent_ = true;
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::vector<std::shared_ptr<View>> itemViews_;
  std::function<void()> backAction_;
};

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController& nav, ViewController& vc,
                                      bool animated) {}
  virtual void didShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
  }
};

class NavigationController : public ViewController {
 public:
  NavigationController();
  // The root is adopted on first use of the controller (it must be owned by a shared_ptr then).
  explicit NavigationController(std::shared_ptr<ViewController> root);
  static std::shared_ptr<NavigationController> withRoot(std::shared_ptr<ViewController> root);

  std::vector<std::shared_ptr<ViewController>> viewControllers();
  std::shared_ptr<ViewController> topViewController();
  // The top screen's presented screen when it presents one, else the top screen.
  std::shared_ptr<ViewController> visibleViewController();

  // A screen already in the stack is not pushed again (logged).
  virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  // Nothing happens on the root; returns the popped screen.
  virtual std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc,
                                                                   bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);

  std::shared_ptr<NavigationBar> navigationBar() const { return bar_; }
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

  void loadView() override;
  std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
  StatusBarStyle preferredStatusBarStyle() const override;

  // Where the top screen's view goes, in the navigation view's coordinates.
  Rect contentFrame() const;

 private:
  void adopt();
  // Swaps the shown screen from `from` to `to` (either may be null) with the appearance calls.
  void transition(const std::shared_ptr<ViewController>& from,
                  const std::shared_ptr<ViewController>& to, bool animated);
  void syncBarItems();
  void layoutContent();

  std::shared_ptr<ViewController> pendingRoot_;
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace platform
