#pragma once
// Controls: views with states (enabled, selected, highlighted) that turn touches into events and
// send them to target-actions, in the order the pairs were added; one target and action is
// never added twice (adding it again only adds the new events).
#include <functional>
#include <memory>
#include <string>

#include "Platform/ui/target_action.h"
#include "Platform/ui/view.h"

namespace platform {

enum ControlEvent : unsigned {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x0FFF,
  ControlEventAllEditingEvents = 0x000F0000,
  ControlEventAllEvents = 0xFFFFFFFF,
};

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control&)>;

  Control();
  explicit Control(const Rect& frame);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  unsigned state() const;
  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a);
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a);

  // `target` identifies the pair with `action` (any pointer: the target object, usually).
  void addTarget(const void* target, std::string action, Action fn, unsigned events);
  // Removes the pairs of `target` and `action` for `events` (null target: every target; empty
  // action: every action).
  void removeTarget(const void* target, const std::string& action, unsigned events);
  // The actions for the events, in the order they were added.
  void sendActionsForControlEvents(unsigned events);
  std::size_t targetActionCount() const { return actions_.entries().size(); }
  const TargetActionList<Control>& targetActions() const { return actions_; }

  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

 protected:
  virtual void stateDidChange() { setNeedsDisplay(); }
  // Tracking hooks (sliders follow the finger).
  virtual bool beginTracking(const Touch& t) { return true; }
  virtual bool continueTracking(const Touch& t) { return true; }
  virtual void endTracking(const Touch& t) {}
  // How far outside the bounds a moving touch still counts as inside.
  virtual double touchSlop() const { return 70; }

 private:
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
  TargetActionList<Control> actions_;
};

}  // namespace platform
