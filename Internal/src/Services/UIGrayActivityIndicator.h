#pragma once
// The grey busy overlay laid over a view and started and stopped around blocking work.
#include <memory>

#include "Platform/ui/slider.h"
#include "Platform/ui/view.h"

class UIGrayActivityIndicator : public platform::View {
 public:
  // Covers the parent's bounds as they are now, as its top subview, stopped (hidden).
  static std::shared_ptr<UIGrayActivityIndicator> initWithParent(
      const std::shared_ptr<platform::View>& parent);

  void startAnimating();
  void stopAnimating();
  std::shared_ptr<platform::ActivityIndicatorView> spinner() const { return spinner_; }

 private:
  std::shared_ptr<platform::ActivityIndicatorView> spinner_;
};
