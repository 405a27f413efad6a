/*
 * Implements view controllers and their status-bar colour checks. view() loads the view lazily and
 * links it back to its controller. The appearance state moves through begin/end transition pairs
 * that reach the visible children. Containment keeps children as owning pointers and the parent as
 * a weak one. Presentation hangs a presented chain off the root of a container chain (its
 * presentation context), and present and dismiss run every will/did callback, view swap and
 * status-bar refresh before they return.
 */
#include "Platform/ui/view_controller.h"

#include <algorithm>
#include <cmath>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/view.h"
#include "Platform/ui/window.h"

namespace platform {

ViewController::ViewController() { PLATFORM_ASSERT_MAIN_THREAD(); }

ViewController::~ViewController() {
  // A view that outlives its controller is left with no back-link to it.
  if (view_) view_->viewController_.reset();
}

std::shared_ptr<View> ViewController::view() {
  PLATFORM_ASSERT_MAIN_THREAD();
  // loadingView_ stops re-entry: a loadView that calls view() gets the current view_, possibly
  // null, instead of recursing.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    // Fallback for an override of loadView that sets no view.
    if (!view_) view_ = std::make_shared<View>(Screen::bounds());
    // The back-link is set before viewDidLoad, so the callback already sees a linked view.
    view_->viewController_ = weak_from_this();
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
  // Setting the same view again is a no-op; otherwise the old view is unlinked before the new one
  // is linked.
  if (view_ == v) return;
  if (view_) view_->viewController_.reset();
  view_ = std::move(v);
  if (view_) view_->viewController_ = weak_from_this();
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  view_ = v;
}

void ViewController::setTitle(std::optional<std::string> t) {
  // title_ is stored first, so a navigation item created by the next call already starts with it.
  title_ = t;
  // The navigation item follows the title.
  navigationItem()->setTitle(std::move(t));
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // The walk starts at the parent, so a navigation controller does not answer for itself; it ends
  // with null at the root.
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  return nullptr;
}

namespace {
double Luminance(const Color& c) {
  auto linear = [](double v) {
    // Turns a gamma-encoded channel in 0 to 1 into linear light; the weighted sum below gives 1
    // for white and 0 for black.
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The background of the front-most shown view at `p` (in `v`'s coordinates).
std::optional<Color> BackgroundAt(const View& v, const Point& p) {
  // Hidden, nearly transparent or missed views contribute nothing.
  if (v.isHidden() || v.alpha() < 0.01 || !v.bounds().contains(p)) return std::nullopt;
  const auto& subs = v.subviews();
  // Subviews are tried last to first, the front-most first, with the point converted into each
  // one's coordinates.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto c = BackgroundAt(**it, (*it)->convertPointFrom(p, &v))) return c;
  // Only a mostly opaque own background counts; a fainter one lets the search fall through to what
  // is behind.
  if (auto c = v.backgroundColor(); c && c->a >= 0.5) return c;
  return std::nullopt;
}
}  // namespace

double ContrastRatio(const Color& a, const Color& b) {
  double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the ratio is always at least 1; white against black gives
  // 1.05 / 0.05 = 21.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// Mid grey (0.5 per channel) has luminance about 0.214, so its ratio with white is 1.05 / 0.264,
// about 3.98, and gets LightContent; white itself gives 1 and gets Default.
StatusBarStyle StatusBarStyleOver(const Color& behind) {
  // The screens' light status bar stays wherever its white text reads as the bar titles' white
  // does (at least 3:1 for the bar's bold text, as on the red bar); over a light top it turns dark.
  return ContrastRatio(behind, Color::white()) >= 3.0 ? StatusBarStyle::LightContent
                                                      : StatusBarStyle::Default;
}

Color ViewController::colorBehindStatusBar() const {
  if (auto nav = navigationController(); nav && !nav->isNavigationBarHidden()) {
    auto bar = nav->navigationBar();
    // A shown bar with no tint counts as near-white.
    return bar && bar->barTintColor() ? *bar->barTintColor() : Color::white(0.97);
  }
  // Without a loaded view nothing can be sampled, so black is assumed.
  if (!isViewLoaded()) return Color::black();
  const View& root = *view_;
  // The middle of the status bar, in the view's coordinates (the view may start below it).
  Point p = root.window()
                ? root.convertPointFrom({root.window()->bounds().width() / 2, 10}, nullptr)
                : Point{root.bounds().width() / 2, 10};
  // Clamping keeps a view that starts below the status bar sampled at its top row rather than
  // missed by the bounds check.
  if (p.y < 0) p.y = 0;
  return BackgroundAt(root, p).value_or(Color::black());
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  if (isViewLoaded())
    if (auto w = view_->window()) w->statusBarAppearanceChanged();
}

void ViewController::setParent(const std::shared_ptr<ViewController>& p) { parent_ = p; }

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  // Adding an existing child again does nothing; a child of another controller is first detached,
  // which sends its didMoveToParentViewController(nullptr).
  if (child->parent_.lock().get() == this) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
  auto p = parent_.lock();
  if (!p) return;
  // Erasing from the parent's children may drop the last owner, so a strong reference keeps this
  // object alive until the method ends; shared_from_this requires the controller to be owned by a
  // shared_ptr.
  auto keep = shared_from_this();
  std::erase_if(p->children_,
                [this](const std::shared_ptr<ViewController>& c) { return c.get() == this; });
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::shared_ptr<ViewController> ViewController::presentationContext() {
  auto ctx = shared_from_this();
  while (auto p = ctx->parent_.lock()) ctx = p;
  return ctx;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  // A child answers for the container it sits in.
  auto self = std::const_pointer_cast<ViewController>(shared_from_this());
  auto ctx = self->presentationContext();
  return ctx->presenting_.lock();
}

std::shared_ptr<ViewController> ViewController::topPresentedViewController() {
  auto top = shared_from_this();
  while (top->presented_) top = top->presented_;
  return top;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // Callbacks may release this controller; the strong reference outlives them.
  auto keep = shared_from_this();
  if (appearing) {
    // A second begin in the same direction is ignored, so nested calls from containers and the
    // window fire each callback once.
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    appearance_ = Appearance::Appearing;
    // Remembered for the matching did callback in endAppearanceTransition.
    pendingAnimated_ = animated;
    // Appearing loads the view before viewWillAppear can touch it.
    view();
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    pendingAnimated_ = animated;
    viewWillDisappear(animated);
  }
  // Children get their callbacks after the parent's.
  for (auto& c : visibleChildViewControllers()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = shared_from_this();
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(pendingAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(pendingAnimated_);
  } else {
    // An end with no begin pending does nothing and is not forwarded to children.
    return;
  }
  for (auto& c : visibleChildViewControllers()) c->endAppearanceTransition();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  if (!vc) return;
  auto ctx = presentationContext();
  if (ctx->presented_) {
    Log("Refused to present " +
        (vc->isViewLoaded() ? vc->view_->className() : std::string("a screen")) +
        ": the presenting screen already presents another one");
    return;
  }
  // Refuses a controller already presented, already inside a container, or the context itself.
  if (vc->presenting_.lock() || vc->parent_.lock() || vc.get() == ctx.get()) {
    Log("Refused to present a screen that is already shown");
    return;
  }
  auto keepVc = vc;
  ctx->presented_ = vc;
  vc->presenting_ = ctx;
  vc->beingPresented_ = true;

  std::shared_ptr<Window> window = ctx->isViewLoaded() ? ctx->view_->window() : nullptr;
  // Only a context that is shown gets disappear callbacks.
  bool ctxShown =
      ctx->appearance_ == Appearance::Appeared || ctx->appearance_ == Appearance::Appearing;
  // An animated presentation takes no touches while the screen slides in.
  if (window && animated) window->beginTransition(Window::kModalTransitionDuration);
  // Order: both will callbacks, covered first; the view swap; then both did callbacks in the same
  // order.
  if (ctxShown) ctx->beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  // Without a window (context view unloaded or off screen) only the links and callbacks change.
  if (window) {
    auto v = vc->view();
    v->setFrame(window->bounds());
    window->addSubview(v);
    // The covered screen leaves the window until it is uncovered.
    if (ctx->view_->superview().get() == window.get()) ctx->view_->removeFromSuperview();
  }
  if (ctxShown) ctx->endAppearanceTransition();
  vc->endAppearanceTransition();
  vc->beingPresented_ = false;
  if (window) window->statusBarAppearanceChanged();
  if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  auto ctx = presentationContext();
  std::shared_ptr<ViewController> presenter;
  // Called on a presenter, it dismisses what it presents; called on a presented screen with
  // nothing above, its presenter is found. With A presenting B presenting C, dismissing from A
  // gives chain [B, C] and top C; from B or C it gives [C].
  if (ctx->presented_) {
    presenter = ctx;
  } else {
    presenter = ctx->presenting_.lock();
  }
  if (!presenter || !presenter->presented_) {
    // Nothing to dismiss still runs the completion.
    if (completion) completion();
    return;
  }
  auto first = presenter->presented_;
  // The chain above the presenter, bottom to top.
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto p = first; p; p = p->presented_) chain.push_back(p);
  auto top = chain.back();
  for (auto& c : chain) c->beingDismissed_ = true;

  std::shared_ptr<Window> window;
  // The window is taken from the first chain member whose view is loaded and on screen.
  for (auto& c : chain)
    if (c->isViewLoaded())
      if ((window = c->view_->window())) break;

  // An animated dismissal takes no touches while the screen slides out.
  if (window && animated) window->beginTransition(Window::kModalTransitionDuration);
  // Only the top screen and the presenter get callbacks; the screens between already disappeared
  // when covered.
  top->beginAppearanceTransition(false, animated);
  presenter->beginAppearanceTransition(true, animated);
  for (auto& c : chain)
    if (c->isViewLoaded() && window && c->view_->superview().get() == window.get())
      c->view_->removeFromSuperview();
  if (window) {
    auto v = presenter->view();
    // The presenter returns to the window just below what remains above it (normally the top).
    if (!v->superview()) {
      v->setFrame(window->bounds());
      window->addSubview(v);
    }
  }
  for (auto& c : chain) {
    c->presenting_.reset();
    c->presented_.reset();
  }
  // The presenter is not in the chain, so its link is cleared apart.
  presenter->presented_.reset();
  top->endAppearanceTransition();
  presenter->endAppearanceTransition();
  // Screens in the middle of the chain were already out of sight; they end disappeared.
  for (auto& c : chain) {
    c->appearance_ = Appearance::Disappeared;
    c->beingDismissed_ = false;
  }
  if (window) window->statusBarAppearanceChanged();
  if (completion) completion();
}

bool ViewController::performSegueWithIdentifier(const std::string& identifier, const void* sender) {
  auto sb = storyboard_.lock();
  // A controller pushed onto a navigation stack may have no storyboard of its own and borrows the
  // navigation controller's.
  if (!sb) {
    if (auto nav = navigationController()) sb = nav->storyboard_.lock();
  }
  if (!sb) {
    Log("No storyboard for segue " + identifier);
    return false;
  }
  // Finding, preparing and showing the destination is left to the storyboard.
  return sb->performSegue(shared_from_this(), identifier, sender);
}

}  // namespace platform
