/*
 * Keeps a stack of screens, each added as a child, and shows the top screen's view inside its own
 * view, beneath a NavigationBar. Every change to the stack ends in transition, which calls the
 * delegate, runs the appearance calls, swaps the views and hands the stack's navigation items to
 * the bar through syncBarItems. The bar throws away and rebuilds its button, title and item views
 * on each layout, and each of its items asks for that layout whenever it changes. A root given to
 * the constructor waits in pendingRoot_ until adopt() moves it onto the stack, and every stack
 * operation calls adopt() first.
 */
#include "Platform/ui/navigation_controller.h"

#include <algorithm>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/system_text.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/window.h"

namespace platform {

// ---------------------------------------------------------------- NavigationBar

NavigationBar::Appearance& NavigationBar::appearance() {
  // Tag is local to this function, so this PlatformValue slot is reached only through here, and
  // every bar reads this one Appearance.
  struct Tag;
  return PlatformValue<Tag, Appearance>();
}

// Bars already on screen are not marked for redraw or layout; they pick up the defaults on their
// next draw or layout.
void NavigationBar::resetAppearance() { appearance() = Appearance{}; }

// By default the bar sits just below the status bar and spans the full screen width.
NavigationBar::NavigationBar()
    : NavigationBar(Rect{0, Screen::kStatusBarHeight, Screen::bounds().width(),
                         Screen::kNavigationBarHeight}) {}

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  // The flexible width makes the bar follow its superview's width when that changes.
  setAutoresizingMask(AutoresizingFlexibleWidth);
}

// A value set on the bar wins; setting nullopt falls back to the shared appearance again.
std::optional<Color> NavigationBar::barTintColor() const {
  return barTintColor_ ? barTintColor_ : appearance().barTintColor;
}
void NavigationBar::setBarTintColor(std::optional<Color> c) {
  barTintColor_ = c;
  // The tint only affects drawRect, so a redraw is enough; title attributes change the rebuilt
  // label and need a layout instead.
  setNeedsDisplay();
}
std::optional<TextAttributes> NavigationBar::titleTextAttributes() const {
  return titleTextAttributes_ ? titleTextAttributes_ : appearance().titleTextAttributes;
}
void NavigationBar::setTitleTextAttributes(std::optional<TextAttributes> a) {
  titleTextAttributes_ = std::move(a);
  setNeedsLayout();
}
std::shared_ptr<Image> NavigationBar::backgroundImage() const {
  return backgroundImage_ ? backgroundImage_ : appearance().backgroundImage;
}
void NavigationBar::setBackgroundImage(std::shared_ptr<Image> i) {
  backgroundImage_ = std::move(i);
  setNeedsDisplay();
}
// The view's own tint comes first, then the appearance's tintColor.
std::optional<Color> NavigationBar::ownTintColor() const {
  if (auto c = View::ownTintColor()) return c;
  return appearance().tintColor;
}

// The old items are detached first, so an item that leaves this bar no longer triggers its
// relayout. An item keeps only the last onChange set, so an item shared by two bars notifies only
// one of them.
void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  for (auto& i : items_) i->setOnChange(nullptr);
  items_ = std::move(items);
  // A weak pointer stops the cycle bar → item → callback → bar. If the bar is not owned by a
  // shared_ptr it stays empty, and the callbacks do nothing.
  std::weak_ptr<View> weak = weak_from_this();
  for (auto& i : items_)
    i->setOnChange([weak] {
      if (auto v = weak.lock()) v->setNeedsLayout();
    });
  setNeedsLayout();
}

// Empty strings count as absent: the back item's backBarButtonItem title is tried, then the back
// item's title, then the localized "Back".
std::string NavigationBar::backButtonTitle() const {
  auto back = backItem();
  if (!back) return {};
  if (auto b = back->backBarButtonItem(); b && !b->title().empty()) return b->title();
  if (back->title() && !back->title()->empty()) return *back->title();
  return SystemText("Back");
}

// Left items on the top item replace the back button, as does hidesBackButton; a single item never
// shows one.
bool NavigationBar::showsBackButton() const {
  auto top = topItem();
  return backItem() && top && !top->hidesBackButton() && top->leftBarButtonItems().empty();
}

// The action is copied before the call, so it stays alive if the call replaces backAction_.
void NavigationBar::pressBack() {
  if (backAction_) {
    auto fn = backAction_;
    fn();
  }
}

// Only the text title counts; a titleView gives an empty string.
std::string NavigationBar::displayedText() const {
  auto top = topItem();
  return top && top->title() ? *top->title() : std::string();
}

// ---------------------------------------------------------------- NavigationController

NavigationController::NavigationController() : bar_(std::make_shared<NavigationBar>()) {}

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : pendingRoot_(std::move(root)), bar_(std::make_shared<NavigationBar>()) {}

// Unlike the constructor, this adopts the root at once through setViewControllers.
std::shared_ptr<NavigationController> NavigationController::withRoot(
    std::shared_ptr<ViewController> root) {
  auto nav = std::make_shared<NavigationController>();
  if (root) nav->setViewControllers({std::move(root)}, false);
  return nav;
}

// Runs once at most. The root becomes the bottom of an empty stack without any transition or
// appearance calls, and only the bar's items are updated.
void NavigationController::adopt() {
  if (!pendingRoot_) return;
  auto root = std::move(pendingRoot_);
  pendingRoot_.reset();
  addChildViewController(root);
  stack_.push_back(root);
  root->didMoveToParentViewController(this);
  syncBarItems();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::viewControllers() {
  adopt();
  return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() {
  adopt();
  return stack_.empty() ? nullptr : stack_.back();
}

// A screen presented by the navigation controller itself wins over one presented by the top
// screen.
std::shared_ptr<ViewController> NavigationController::visibleViewController() {
  if (auto p = presentedViewController()) return p->topPresentedViewController();
  auto top = topViewController();
  if (top && top->presentedViewController()) return top->topPresentedViewController();
  return top;
}

// topViewController is non-const because it may adopt, hence the cast. Only the top screen counts
// as visible; an empty stack gives none.
std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildViewControllers()
    const {
  auto self = const_cast<NavigationController*>(this);
  auto top = self->topViewController();
  if (!top) return {};
  return {top};
}

StatusBarStyle NavigationController::preferredStatusBarStyle() const {
  auto self = const_cast<NavigationController*>(this);
  auto top = self->topViewController();
  return top ? top->preferredStatusBarStyle() : StatusBarStyle::Default;
}

// With the bar shown, a 20-point status bar, a 44-point bar and bounds of 320×480 give {0, 64,
// 320, 416}. With the bar hidden the content covers the status bar's area too.
Rect NavigationController::contentFrame() const {
  Rect b =
      isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds() : Screen::bounds();
  if (barHidden_) return b;
  double top = Screen::kStatusBarHeight + Screen::kNavigationBarHeight;
  return {b.x(), b.y() + top, b.width(), b.height() - top};
}

// adopt comes first so that a pending root's view is inserted below.
void NavigationController::loadView() {
  adopt();
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  setView(v);
  bar_->setFrame({0, Screen::kStatusBarHeight, v->bounds().width(), Screen::kNavigationBarHeight});
  bar_->setHidden(barHidden_);
  v->addSubview(bar_);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The bar belongs to this controller, so the action holds it weakly to avoid a cycle. A tap pops
  // one screen, animated.
  bar_->setBackAction([weak] {
    if (auto self = std::static_pointer_cast<NavigationController>(weak.lock()))
      self->popViewController(true);
  });
  if (!stack_.empty()) {
    auto tv = stack_.back()->view();
    tv->setFrame(contentFrame());
    tv->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Inserting below the bar keeps the bar drawn over the content.
    v->insertSubviewBelow(tv, bar_.get());
  }
}

// Does nothing before the view loads; loadView applies barHidden_ itself later.
void NavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  auto v = view();
  bar_->setHidden(barHidden_);
  if (auto top = topViewController(); top && top->isViewLoaded())
    top->view()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  barHidden_ = hidden;
  layoutContent();
}

// The items run bottom to top like the stack, so the bar's backItem is the navigation item of the
// screen below the top one.
void NavigationController::syncBarItems() {
  std::vector<std::shared_ptr<NavigationItem>> items;
  for (auto& vc : stack_) items.push_back(vc->navigationItem());
  bar_->setItems(std::move(items));
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated) {
  // Holding a reference keeps the controller alive while the delegate and appearance callbacks
  // run.
  auto keep = shared_from_this();
  // Appearance calls are made only when the controller is on screen or about to be.
  bool shown = isVisible() || appearance_ == Appearance::Appearing;
  // When the top screen is unchanged, as after a reorder below it, only the bar is refreshed.
  if (from == to) {
    syncBarItems();
    return;
  }
  if (to) {
    if (auto d = delegate_.lock()) d->willShowViewController(*this, *to, animated);
  }
  // An animated change of the shown screen takes no touches while it slides.
  if (animated && from && to && isViewLoaded())
    if (auto w = view()->window()) w->beginTransition(Window::kNavigationTransitionDuration);
  // Begin calls come before the views are swapped and end calls after, with willShow first and
  // didShow last.
  if (shown && from) from->beginAppearanceTransition(false, animated);
  if (shown && to) to->beginAppearanceTransition(true, animated);
  if (isViewLoaded()) {
    // The old view is removed only if it is still directly inside this view; if it was moved
    // elsewhere it is left alone.
    if (from && from->isViewLoaded() && from->view()->superview().get() == view().get())
      from->view()->removeFromSuperview();
    if (to) {
      auto tv = to->view();
      tv->setFrame(contentFrame());
      tv->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
      view()->insertSubviewBelow(tv, bar_.get());
    }
  }
  syncBarItems();
  if (shown && from) from->endAppearanceTransition();
  if (shown && to) to->endAppearanceTransition();
  if (to) {
    if (auto d = delegate_.lock()) d->didShowViewController(*this, *to, animated);
  }
  // The new top screen may prefer a different status bar style.
  if (isViewLoaded())
    if (auto w = view()->window()) w->statusBarAppearanceChanged();
}

// adopt comes first so that a pending root sits below the pushed screen. The child is added before
// transition so that transition sees the new stack.
void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc,
                                              bool animated) {
  adopt();
  if (!vc) return;
  if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) {
    Log("Refused to push a screen that is already in the navigation stack");
    return;
  }
  auto from = stack_.empty() ? nullptr : stack_.back();
  addChildViewController(vc);
  stack_.push_back(vc);
  vc->didMoveToParentViewController(this);
  transition(from, vc, animated);
}

// The root is never popped. The screen leaves stack_ before transition, so the bar drops its item.
// It stays a child through its disappearance calls and is removed only afterwards.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  adopt();
  if (stack_.size() < 2) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  from->willMoveToParentViewController(nullptr);
  transition(from, stack_.back(), animated);
  from->removeFromParentViewController();
  return from;
}

// The target is matched by pointer. If it is absent or already on top, nothing is called. For
// example, [A,B,C,D] with target B pops [C,D] and runs the transition D→B; C gets its parent calls
// but no appearance calls.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController* target, bool animated) {
  adopt();
  auto it =
      std::find_if(stack_.begin(), stack_.end(),
                   [&](const std::shared_ptr<ViewController>& v) { return v.get() == target; });
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  for (auto& p : popped) p->willMoveToParentViewController(nullptr);
  transition(from, stack_.back(), animated);
  for (auto& p : popped) p->removeFromParentViewController();
  return popped;
}

// A stack holding only the root returns empty, because the root is already on top.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(
    bool animated) {
  adopt();
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

// Nulls are dropped and duplicates keep their first place: [A,B,A,null,C] becomes [A,B,C]. Old
// screens not in the new list are removed after the transition; new ones are adopted before it. An
// empty list removes the old top view.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                              bool animated) {
  adopt();
  // Each screen once, first place kept.
  std::vector<std::shared_ptr<ViewController>> unique;
  for (auto& v : vcs)
    if (v && std::find(unique.begin(), unique.end(), v) == unique.end()) unique.push_back(v);
  auto from = stack_.empty() ? nullptr : stack_.back();
  std::vector<std::shared_ptr<ViewController>> removed;
  for (auto& old : stack_)
    if (std::find(unique.begin(), unique.end(), old) == unique.end()) removed.push_back(old);
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  for (auto& v : unique)
    if (v->parentViewController().get() != this) {
      addChildViewController(v);
      v->didMoveToParentViewController(this);
    }
  stack_ = unique;
  transition(from, stack_.empty() ? nullptr : stack_.back(), animated);
  for (auto& r : removed) r->removeFromParentViewController();
}

}  // namespace platform

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/toolbar.h"

namespace platform {

// Every layout pass rebuilds all the item views from scratch.
void NavigationBar::layoutSubviews() { rebuildItemViews(); }

// Right items are placed from the right edge inwards with 8-point gaps, and a fixed space only
// moves the cursor. Then come the back button or the left items, and finally the title in the
// space left between them. Items for which MakeBarItemView gives no view are skipped.
void NavigationBar::rebuildItemViews() {
  for (auto& v : itemViews_) v->removeFromSuperview();
  itemViews_.clear();
  auto top = topItem();
  if (!top) return;
  Rect b = bounds();
  auto place = [&](const std::shared_ptr<View>& v, double x) {
    Rect f = v->frame();
    v->setFrame({x, (b.height() - f.height()) / 2, f.width(), f.height()});
    addSubview(v);
    itemViews_.push_back(v);
  };
  double left = 8;
  double right = b.width() - 8;
  for (auto& item : top->rightBarButtonItems()) {
    if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) {
      right -= item->width();
      continue;
    }
    auto v = MakeBarItemView(item);
    if (!v) continue;
    right -= v->frame().width();
    place(v, right);
    right -= 8;
  }
  std::shared_ptr<View> title = top->titleView();
  // An empty title yields no label.
  if (!title && top->title() && !top->title()->empty()) {
    auto label = std::make_shared<Label>();
    auto attrs = titleTextAttributes().value_or(TextAttributes{});
    label->setText(*top->title());
    label->setFont(attrs.font.value_or(Font::boldSystemFont(17)));
    label->setTextColor(attrs.foregroundColor.value_or(Color::black()));
    label->setTextAlignment(TextAlignment::Center);
    label->setAccessibilityIdentifier("navigation.title");
    Size s = label->sizeThatFits({0, 0});
    label->setFrame({0, 0, s.width, s.height});
    title = label;
  }
  if (showsBackButton()) {
    // The title keeps its room first; the back button takes what is left of it: the previous
    // screen's title, else the system's "Back", else the arrow alone.
    double titleX = right;
    if (title) {
      double w = title->frame().width();
      // The title's left edge is centred, but moved left so that it does not overlap the right
      // items. With a width of 320, a 100-wide title and right at 260, titleX is min(110, 160) =
      // 110, which leaves room = 94.
      titleX = std::min((b.width() - w) / 2, right - w);
    }
    const double room = titleX - 8 - left;
    auto back = Button::withType(Button::Type::System);
    back->titleLabel()->setFont(Font::systemFont(17));
    back->setAccessibilityIdentifier("back");
    std::weak_ptr<View> weak = weak_from_this();
    back->addTarget(
        this, "pressBack",
        [weak](Control&) {
          if (auto self = std::static_pointer_cast<NavigationBar>(weak.lock())) self->pressBack();
        },
        ControlEventTouchUpInside);
    // The first text that fits is used. If none fits, the loop ends on the arrow alone, which is
    // used anyway.
    const std::string candidates[] = {"\u2039 " + backButtonTitle(), "\u2039 " + SystemText("Back"),
                                      "\u2039"};
    Size s;
    for (const std::string& text : candidates) {
      back->setTitle(text);
      s = back->sizeThatFits({0, 0});
      if (s.width + 8 <= room) break;
    }
    back->setFrame({0, 0, s.width + 8, 30});
    place(back, left);
    left += back->frame().width() + 8;
  } else {
    for (auto& item : top->leftBarButtonItems()) {
      if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) {
        left += item->width();
        continue;
      }
      auto v = MakeBarItemView(item);
      if (!v) continue;
      place(v, left);
      left += v->frame().width() + 8;
    }
  }
  // The title is centred on the bar, kept clear of the items.
  if (title) {
    Rect f = title->frame();
    // The title shrinks to the gap between the items. Taking the max keeps clamp's bounds ordered.
    // For example, left 100, right 300 and a width of 150 give a centred x of 85, clamped up to
    // 100.
    double w = std::min(f.width(), std::max(0.0, right - left));
    double x = std::clamp((b.width() - w) / 2, left, std::max(left, right - w));
    title->setFrame({x, (b.height() - f.height()) / 2, w, f.height()});
    addSubview(title);
    itemViews_.push_back(title);
  }
}

// A background image wins over the tint, which wins over the default near-white fill; translucency
// lowers only that fill's alpha. A half-point line is drawn along the bottom.
void NavigationBar::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  // The bar's background reaches up under the status bar.
  Rect bg{0, -Screen::kStatusBarHeight, b.width(), b.height() + Screen::kStatusBarHeight};
  if (auto img = backgroundImage()) {
    ctx.drawImage(*img, bg);
  } else if (auto tint = barTintColor()) {
    ctx.setFillColor(*tint);
    ctx.fillRect(bg);
  } else {
    ctx.setFillColor(Color::white(0.97, translucent_ ? 0.95 : 1));
    ctx.fillRect(bg);
  }
  ctx.setFillColor(Color(0, 0, 0, 0.3));
  ctx.fillRect({0, b.height() - 0.5, b.width(), 0.5});
}

}  // namespace platform
