/*
 * Holds Control's enabled, selected and highlighted flags and combines them into a state mask. It
 * forwards target-action calls to its list and turns a touch sequence into control events. Each
 * flag setter returns early when nothing changes, so stateDidChange runs only on a real change.
 * Touch handlers keep tracking_, touchInside_ and the highlight consistent with one another. A
 * touch sends touch-down on begin, drag inside or outside (with enter or exit when crossing) on
 * move, up inside or outside on end, and cancel when cancelled.
 */
#include "Platform/ui/control.h"

namespace platform {

Control::Control() : Control(Rect{}) {}
// Controls start non-opaque.
Control::Control(const Rect& frame) : View(frame) { setOpaque(false); }

void Control::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // Disabling also drops the highlight; the single stateDidChange below covers both changes.
  if (!e) highlighted_ = false;
  stateDidChange();
}

void Control::setSelected(bool s) {
  if (selected_ == s) return;
  selected_ = s;
  stateDidChange();
}

void Control::setHighlighted(bool h) {
  if (highlighted_ == h) return;
  highlighted_ = h;
  stateDidChange();
}

// Bits combine. Example: highlighted and selected gives 1 | 4 = 5; the mask is 0 only when
// enabled, unselected and not highlighted.
unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
  vAlign_ = a;
  setNeedsLayout();
}

void Control::addTarget(const void* target, std::string action, Action fn, unsigned events) {
  actions_.add({target, std::move(action)}, std::move(fn), events);
}

void Control::removeTarget(const void* target, const std::string& action, unsigned events) {
  actions_.remove(target, action, events);
}

void Control::sendActionsForControlEvents(unsigned events) {
  // An action may drop the last outside owner of the control; this reference keeps it alive until
  // every action has run. It needs the control to be owned by a shared_ptr.
  auto keep = shared_from_this();
  actions_.send(*this, events);
}

void Control::touchesBegan(const Touches& t) {
  // Disabled controls ignore touches; only the first touch of the set is used.
  if (!enabled_ || t.empty()) return;
  auto keep = shared_from_this();
  tracking_ = beginTracking(t.front());
  touchInside_ = true;
  setHighlighted(true);
  // A repeat tap sends both events in one call.
  sendActionsForControlEvents(t.front().tapCount > 1
                                  ? (ControlEventTouchDown | ControlEventTouchDownRepeat)
                                  : ControlEventTouchDown);
}

void Control::touchesMoved(const Touches& t) {
  if (!enabled_ || t.empty()) return;
  auto keep = shared_from_this();
  Point p = t.front().locationInView(this);
  // The bounds are grown by touchSlop on every side. With the default 70 and bounds from x 0, a
  // touch at −60 counts as inside and one at −80 as outside.
  bool inside = bounds().insetBy(-touchSlop(), -touchSlop()).contains(p);
  // Once continueTracking returns false, tracking stays off for the rest of the touch.
  if (tracking_) tracking_ = continueTracking(t.front());
  unsigned ev = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  // Enter or exit is added only on the move that crosses the edge.
  if (inside != touchInside_) ev |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  touchInside_ = inside;
  setHighlighted(inside);
  sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const Touches& t) {
  if (t.empty()) return;
  auto keep = shared_from_this();
  // Tracking is cleared before the enabled check, so a control disabled mid-touch does not stay
  // tracking.
  bool wasTracking = tracking_;
  tracking_ = false;
  if (!enabled_) return;
  Point p = t.front().locationInView(this);
  bool inside = bounds().insetBy(-touchSlop(), -touchSlop()).contains(p);
  // endTracking runs only if tracking was still on when the touch ended.
  if (wasTracking) endTracking(t.front());
  setHighlighted(false);
  touchInside_ = false;
  sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Handles an empty touch set too, and always resets the highlight; the cancel event goes out only
// when enabled.
void Control::touchesCancelled(const Touches& t) {
  auto keep = shared_from_this();
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  if (enabled_) sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace platform
