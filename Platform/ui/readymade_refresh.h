#pragma once
// Pull-to-refresh views for scroll views: a header above the content (pull down) and a footer
// below it (pull up). Each has three states, shows an arrow, a status text per state and the
// last-updated time, and asks its delegate whether a load is running. The three scroll hooks are
// virtual: subclasses change the distances and what happens.
#include <memory>
#include <optional>
#include <string>

#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/slider.h"

namespace platform {

enum class PullRefreshState { Pulling = 0, Normal = 1, Loading = 2 };

class PullRefreshView;

class PullRefreshDelegate {
 public:
  virtual ~PullRefreshDelegate() = default;
  // direction 0: pulled down (refresh), 1: pulled up (next page).
  virtual void didTriggerRefresh(PullRefreshView& view, int direction) {}
  // Unanswered (nullopt) counts as not loading.
  virtual std::optional<bool> isLoading(PullRefreshView& view) { return std::nullopt; }
  // Seconds since 1970; unanswered: no last-updated line.
  virtual std::optional<double> lastUpdated(PullRefreshView& view) { return std::nullopt; }
};

class PullRefreshView : public View {
 public:
  // `atTop`: a header (its content sits at the bottom of its frame); else a footer.
  PullRefreshView(const Rect& frame, bool atTop);

  PullRefreshState state() const { return state_; }
  virtual void setState(PullRefreshState s);
  std::shared_ptr<PullRefreshDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PullRefreshDelegate> d) { delegate_ = std::move(d); }
  // Rereads the last-updated time from the delegate.
  void refreshLastUpdatedDate();
  // The texts shown per state (English by default).
  void setStatusText(PullRefreshState s, std::string text);
  std::string statusText(PullRefreshState s) const;
  std::shared_ptr<Label> statusLabel() const { return statusLabel_; }
  std::shared_ptr<Label> lastUpdatedLabel() const { return lastUpdatedLabel_; }
  bool isHeader() const { return atTop_; }

  // The scroll hooks; the bases pull 65 points.
  virtual void scrollViewDidScroll(ScrollView& sv);
  virtual void scrollViewDidEndDragging(ScrollView& sv);
  virtual void dataSourceDidFinishLoading(ScrollView& sv);

  // The delegate's loading answer (false when unanswered).
  bool delegateIsLoading();
  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;

 protected:
  void willAccessSubviews() const override;

 private:
  bool atTop_;
  PullRefreshState state_ = PullRefreshState::Normal;
  std::weak_ptr<PullRefreshDelegate> delegate_;
  std::shared_ptr<Label> statusLabel_;
  std::shared_ptr<Label> lastUpdatedLabel_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::string texts_[3];
  mutable bool attached_ = false;
};

}  // namespace platform
