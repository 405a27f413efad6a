#pragma once
// The retained view tree: frame and bounds, colours, layer attributes, subviews, layout, custom
// drawing and hit-testing, in the phone's terms. Views are always owned by shared_ptr
// (std::make_shared<View>(frame)); a superview owns its subviews, a subview knows its superview
// weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/geometry.h"
#include "Platform/ui/event.h"
#include "Platform/ui/layout_constraint.h"
#include "Platform/ui/nib.h"

namespace platform {

class DrawingContext;
class GestureRecognizer;
class ViewController;
class Window;

// The layer attributes a view draws with.
struct Layer {
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::black();
  std::optional<Color> shadowColor;  // black when absent
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
  bool masksToBounds = false;
  double opacity = 1;  // kept equal to the view's alpha
};

// Options of View::animate (a bit mask; the curve is one of the four values in bits 16-17).
enum AnimationOptions : unsigned {
  AnimationOptionNone = 0,
  AnimationOptionAllowUserInteraction = 1 << 1,
  AnimationOptionBeginFromCurrentState = 1 << 2,
  // Runs again and again until the view's animations are removed (no completion then).
  AnimationOptionRepeat = 1 << 3,
  // Runs forwards, then backwards to where it began (each way `duration` seconds).
  AnimationOptionAutoreverse = 1 << 4,
  AnimationOptionCurveEaseInOut = 0 << 16,
  AnimationOptionCurveEaseIn = 1 << 16,
  AnimationOptionCurveEaseOut = 2 << 16,
  AnimationOptionCurveLinear = 3 << 16,
};

enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// Autoresizing: how a view follows its superview's size changes.
enum AutoresizingMask : unsigned {
  AutoresizingNone = 0,
  AutoresizingFlexibleLeftMargin = 1 << 0,
  AutoresizingFlexibleWidth = 1 << 1,
  AutoresizingFlexibleRightMargin = 1 << 2,
  AutoresizingFlexibleTopMargin = 1 << 3,
  AutoresizingFlexibleHeight = 1 << 4,
  AutoresizingFlexibleBottomMargin = 1 << 5,
};

class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(const Rect& frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The dynamic class name without namespace ("Label", "SceneHome"); the driver finds views by it.
  std::string className() const;

  // ---- geometry
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return frame().center(); }
  void setCenter(const Point& c);
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t);
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool v) { autoresizesSubviews_ = v; }

  // Frame observation (the "frame" key): called with the old and new frame after every change,
  // including changes of the bounds size or centre. Returns an id for removeFrameObserver.
  using FrameObserver = std::function<void(const Rect& oldFrame, const Rect& newFrame)>;
  std::uint64_t addFrameObserver(FrameObserver fn);
  void removeFrameObserver(std::uint64_t id);

  Point convertPoint(const Point& p, const View* to) const;  // to == nullptr: window coordinates
  Point convertPointFrom(const Point& p, const View* from) const;
  Rect convertRect(const Rect& r, const View* to) const;
  Rect convertRectFrom(const Rect& r, const View* from) const;

  // ---- appearance
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  void setHidden(bool h);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  // Absent means clear.
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> c);
  // The view's own tint, or its superview's, or the system blue.
  Color tintColor() const;
  // The tint set on this view itself (subclasses may add a default of their own).
  virtual std::optional<Color> ownTintColor() const { return tintColor_; }
  virtual void setTintColor(std::optional<Color> c);
  virtual void tintColorDidChange() {}
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool v) { layer_.masksToBounds = v; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m);
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string l) { accessibilityLabel_ = std::move(l); }

  // ---- hierarchy
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const {
    willAccessSubviews();
    return liveSubviews();
  }
  void addSubview(const std::shared_ptr<View>& v);
  void insertSubview(const std::shared_ptr<View>& v, std::size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& v, const View* sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& v, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* v);
  void sendSubviewToBack(const View* v);
  bool isDescendantOf(const View* v) const;
  // This view or the first descendant (depth first, in subview order) with the tag.
  std::shared_ptr<View> viewWithTag(int tag);
  // The window this view is in, if any.
  std::shared_ptr<Window> window() const;
  // The controller whose root view this is, if any.
  std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
  // The nearest controller up the view tree (this view's or a superview's).
  std::shared_ptr<ViewController> enclosingViewController() const;

  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* v) {}
  virtual void willRemoveSubview(View* v) {}

  // ---- layout
  // Lays out the subviews. The base does nothing (autoresizing happens when the size changes).
  virtual void layoutSubviews() {}
  void setNeedsLayout() {
    needsLayout_ = true;
    markDisplayChanged();
  }
  bool needsLayout() const { return needsLayout_; }
  // Runs layoutSubviews here when marked, then in every subview (the renderer calls it).
  void layoutIfNeeded();
  virtual Size sizeThatFits(const Size& size) const { return bounds_.size; }
  virtual void sizeToFit();
  virtual Size intrinsicContentSize() const { return {-1, -1}; }
  // The intrinsic size changed (a label's text, an image): the constraints that size this view
  // are solved again at the next layout pass.
  void invalidateIntrinsicContentSize();

  // ---- constraints (visual format; see layout_constraint.h)
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool v) { translatesMask_ = v; }
  void addConstraint(const LayoutConstraint& c);
  void addConstraints(const std::vector<LayoutConstraint>& cs);
  void removeConstraints();
  const std::vector<LayoutConstraint>& constraints() const { return constraints_; }
  // Called before the first layout pass and after setNeedsUpdateConstraints.
  virtual void updateConstraints() {}
  void setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    needsLayout_ = true;
    markDisplayChanged();
  }
  void updateConstraintsIfNeeded();

  // ---- drawing
  // Custom drawing in the view's own coordinates; called by the renderer after the background.
  virtual void drawRect(DrawingContext& ctx, const Rect& rect) {}
  void setNeedsDisplay() {
    needsDisplay_ = true;
    markDisplayChanged();
  }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }
  // Views whose pictures come from children only can skip drawRect (the renderer asks).
  virtual bool drawsContent() const { return true; }
  // True when drawRect paints with one operation (one picture, one fill): the view's alpha can
  // then be applied to that operation instead of to a group of everything it draws.
  virtual bool drawsOneOperation() const { return false; }
  // The object this view's picture is made from when the picture depends on nothing else than
  // that object, its bounds' size, its layer and its background: views naming the same object
  // share one picture, drawn once and reused (pins showing the same face). Null (the default):
  // the view is drawn every time.
  virtual std::shared_ptr<const void> pictureSource() const { return nullptr; }

  // ---- touches
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool v) { userInteractionEnabled_ = v; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool v) { multipleTouchEnabled_ = v; }
  // True when a touch may land on this view at all: shown, alpha >= 0.01, interaction on.
  bool acceptsTouches() const;
  // The deepest view under `p` (in this view's coordinates) that takes touches, or null.
  virtual std::shared_ptr<View> hitTest(const Point& p);
  virtual bool pointInside(const Point& p) const;
  virtual void touchesBegan(const Touches& touches);
  virtual void touchesMoved(const Touches& touches);
  virtual void touchesEnded(const Touches& touches);
  virtual void touchesCancelled(const Touches& touches);

  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }

  // ---- first responder (text input): one view in the process holds it at a time
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<View> currentFirstResponder();
  // Makes the first responder inside this view (this view included) resign; with `force` its
  // delegate cannot refuse. Returns true when no first responder is left inside.
  bool endEditing(bool force);

  // ---- text the driver reads ("find by text"); empty for views without text.
  virtual std::string displayedText() const { return {}; }

  // ---- nib support: a view made from a nib gets its user-defined attributes, then awakeFromNib.
  virtual void awakeFromNib() {}
  // Sets one attribute through the class's setter table; false for a key no class knows.
  // Subclasses look in their own table first, then call their base.
  virtual bool setValueForKey(const std::string& key, const NibValue& value);
  const NibAttributes& nibAttributes() const { return nibAttributes_; }
  void setNibAttributes(NibAttributes attrs) { nibAttributes_ = std::move(attrs); }
  void addNibAttribute(std::string key, NibValue value) {
    nibAttributes_.emplace_back(std::move(key), std::move(value));
  }

  // Animations: the changes in `animations` are applied to the views at once (what code reads
  // back is the new value), while the screen shows the frame, bounds, centre, transform, alpha
  // and background colour moving from the old values to the new ones over `duration` seconds of
  // the main loop's clock (see presentation()). `completion(true)` runs on the main loop after
  // `delay + duration` seconds (at once when both are <= 0); capture weakly in it.
  static void animate(double duration, const std::function<void()>& animations,
                      std::function<void(bool finished)> completion = nullptr);
  static void animate(double duration, double delay, unsigned options,
                      const std::function<void()>& animations,
                      std::function<void(bool finished)> completion = nullptr);

  // What the screen shows of the animatable attributes right now: the model values, or, while
  // an animation of them runs, the values between where it began and where it goes.
  struct Presentation {
    Point center;        // in the superview's coordinates (of the untransformed frame)
    Size size;           // the bounds size
    Point boundsOrigin;  // the bounds origin (a scroll view's offset)
    AffineTransform transform;
    double alpha = 1;
    std::optional<Color> backgroundColor;
  };
  Presentation presentation() const;
  // True while an animation of this view is under way (at the main loop's current time).
  bool isAnimating() const;
  // Ends this view's animations: the screen shows the model values at once.
  void removeAllAnimations();
  // True while any view's animation is under way; finished ones are dropped as a side effect.
  static bool animationsRunning();

  // ---- redrawing: every change that can alter the picture of a view tree (attributes,
  // subviews, setNeedsDisplay/Layout, animations, the system's overlays) moves one process-wide
  // counter, so that a window redraws only when it moved.
  static std::uint64_t displayGeneration();
  static void markDisplayChanged();

 protected:
  // Views whose constructor makes parts that must become subviews attach them here (a view can
  // take subviews only once it is owned). Called before subviews are read.
  virtual void willAccessSubviews() const {}
  // Called after the frame or bounds size changed (before observers).
  virtual void boundsSizeDidChange(const Size& oldSize);

 private:
  friend class ViewController;
  friend class Window;
  void notifyFrameChange(const Rect& oldFrame);
  void autoresizeSubviews(const Size& oldSize);
  void attachSubview(const std::shared_ptr<View>& v, std::size_t index);
  // The subviews in order. A view taken out leaves an empty slot, found through its slot_ and
  // closed up on the next read, so that taking many views out one by one scans nothing each.
  std::vector<std::shared_ptr<View>>& liveSubviews() const;
  // Sets slot_ of the subviews from `from` on (after a change that moved them).
  void renumberSubviews(std::size_t from) const;
  // Empties the slot of `v` (one of the subviews).
  void releaseSubview(const View* v);
  void propagateMoveToWindow();
  // Inside an animations block: remembers what the screen shows now, before the first change.
  void captureForAnimation();
  struct Animation;
  friend struct AnimationCapture;

  Point origin_;  // frame origin in the superview's coordinates (untransformed)
  Rect bounds_;
  AffineTransform transform_;
  unsigned autoresizingMask_ = AutoresizingNone;
  bool autoresizesSubviews_ = true;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  Layer layer_;
  int tag_ = 0;
  std::string accessibilityIdentifier_;
  std::string accessibilityLabel_;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  std::weak_ptr<View> superview_;
  mutable std::vector<std::shared_ptr<View>> subviews_;  // empty slots until liveSubviews()
  mutable std::size_t emptySlots_ = 0;
  std::size_t slot_ = 0;  // the index of this view in its superview's subviews_
  std::weak_ptr<ViewController> viewController_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
  struct FrameObserverEntry {
    std::uint64_t id;
    FrameObserver fn;
  };
  std::vector<FrameObserverEntry> frameObservers_;
  NibAttributes nibAttributes_;
  std::vector<LayoutConstraint> constraints_;
  bool translatesMask_ = true;
  bool needsUpdateConstraints_ = true;
  std::uint64_t nextObserverId_ = 1;
  std::shared_ptr<Animation> animation_;
};

// Makes a view of type T (shared, as every view must be).
template <typename T = View, typename... A>
std::shared_ptr<T> MakeView(A&&... args) {
  return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace platform
