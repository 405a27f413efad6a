#pragma once
// A column (GatherType 0) or row (1) of children kept closed up: when the first child changes
// size, the others move by the difference and the container follows.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Interface/View/JTCCustomizableView.h"

class UIMargeChildView : public JTCCustomizableView {
 public:
  using JTCCustomizableView::JTCCustomizableView;
  ~UIMargeChildView() override;

  int GatherType() const { return gatherType_; }
  void setGatherType(int t) { gatherType_ = t; }
  bool NotLayoutSubView() const { return notLayoutSubView_; }
  void setNotLayoutSubView(bool v) { notLayoutSubView_ = v; }

  // Starts watching the first child's frame (the nib's layer settings are not applied).
  void awakeFromNib() override;
  void observeFrameChange(const platform::Rect& oldFrame, const platform::Rect& newFrame);
  void doMarge(int distance, int type);
  void layoutSubviews() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;

  // Children's layout, then the height of the lowest child's bottom edge (at least 0).
  static void GatherHeight(platform::View& container);

 private:
  std::atomic<int> gatherType_{0};
  std::atomic<bool> notLayoutSubView_{false};
  std::weak_ptr<platform::View> observed_;
  std::uint64_t observerId_ = 0;
};
