/*
 * Keeps a row or column of subviews closed up. After nib loading it watches the first subview's
 * frame. On each change it moves the other subviews by the size difference along the GatherType
 * axis. Then it either resizes its own frame by that difference (NotLayoutSubView) or lets
 * layoutSubviews recompute its height from the lowest child through GatherHeight.
 */
#include "Interface/View/UIMargeChildView.h"

#include <algorithm>

UIMargeChildView::~UIMargeChildView() {
  // Removes the observer so the child does not keep calling back after the container is gone.
  if (auto child = observed_.lock()) child->removeFrameObserver(observerId_);
}

void UIMargeChildView::awakeFromNib() {
  platform::View::awakeFromNib();
  const auto& children = subviews();
  // Without subviews nothing is watched and the container never reacts.
  if (children.empty()) return;
  // Removing any earlier observer keeps a repeated awakeFromNib from stacking callbacks.
  if (auto old = observed_.lock()) old->removeFrameObserver(observerId_);
  observed_ = children.front();
  std::weak_ptr<UIMargeChildView> weak =
      std::static_pointer_cast<UIMargeChildView>(shared_from_this());
  observerId_ = children.front()->addFrameObserver(
      [weak](const platform::Rect& oldFrame, const platform::Rect& newFrame) {
        if (auto self = weak.lock()) self->observeFrameChange(oldFrame, newFrame);
      });
}

void UIMargeChildView::observeFrameChange(const platform::Rect& oldFrame,
                                          const platform::Rect& newFrame) {
  const int type = GatherType();
  double d;
  // Old minus new, so a shrinking child gives a positive distance. Example: height 100 → 60 gives
  // 40, and the other children move up 40.
  if (type == 0)
    d = oldFrame.height() - newFrame.height();
  else if (type == 1)
    d = oldFrame.width() - newFrame.width();
  else
    return;
  doMarge(static_cast<int>(d), type);  // truncated towards zero
}

void UIMargeChildView::doMarge(int distance, int type) {
  const auto children = subviews();
  // With only the first child there is nothing to move, and the container keeps its size too.
  if (children.size() < 2) return;
  platform::Rect frame = this->frame();
  if (type == 0)
    frame.size.height -= distance;
  else
    frame.size.width -= distance;
  // Index 0 is the watched child itself and stays put; every later child shifts.
  for (std::size_t i = 1; i < children.size(); ++i) {
    platform::Rect f = children[i]->frame();
    if (type == 0)
      f.origin.y -= distance;
    else
      f.origin.x -= distance;
    children[i]->setFrame(f);
  }
  // Without NotLayoutSubView the container's height comes from GatherHeight instead, even for a
  // row (type 1), whose width change is then not applied to the container.
  if (NotLayoutSubView())
    setFrame(frame);
  else
    layoutSubviews();
}

void UIMargeChildView::GatherHeight(platform::View& container) {
  const auto children = container.subviews();
  // Starting at 0 gives a container with no children a height of 0. Example: child bottoms of 50
  // and 120 give a height of 120.
  double bottom = 0;
  for (const auto& child : children) {
    // Each child lays itself out first so that its frame is current before it is measured.
    child->layoutSubviews();
    bottom = std::max(bottom, child->frame().y() + child->frame().height());
  }
  platform::Rect f = container.frame();
  f.size.height = bottom;
  container.setFrame(f);
}

void UIMargeChildView::layoutSubviews() {
  if (NotLayoutSubView()) return;
  GatherHeight(*this);
}

bool UIMargeChildView::setValueForKey(const std::string& key, const platform::NibValue& value) {
  if (key == "GatherType") {
    // The number is truncated to an int; a missing value gives 0, a column.
    setGatherType(static_cast<int>(value.asNumber().value_or(0)));
    return true;
  }
  if (key == "NotLayoutSubView") {
    setNotLayoutSubView(value.asBool().value_or(false));
    return true;
  }
  return JTCCustomizableView::setValueForKey(key, value);
}
