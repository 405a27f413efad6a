#include "Interface/View/RefreshTableFooter.h"

#include <algorithm>

using platform::PullRefreshState;

void RefreshTableFooter::scrollViewDidScroll(platform::ScrollView& sv) {
  if (state() == PullRefreshState::Loading || !sv.isDragging()) return;
  const double y = sv.contentOffset().y;
  const double h = sv.frame().height();
  const double c = sv.contentSize().height;
  const bool loading = delegateIsLoading();
  if (state() == PullRefreshState::Pulling && y + h < c + kPullDistance && y > 0 && !loading) {
    setState(PullRefreshState::Normal);
  } else if (state() == PullRefreshState::Normal && y + h > c + kPullDistance && !loading) {
    setState(PullRefreshState::Pulling);
  }
}

void RefreshTableFooter::scrollViewDidEndDragging(platform::ScrollView& sv) {
  const double y = sv.contentOffset().y;
  const double h = sv.frame().height();
  const double c = sv.contentSize().height;
  if (!(y + h > c + kPullDistance) || delegateIsLoading()) return;
  if (auto d = delegate()) d->didTriggerRefresh(*this, 1);
  setState(PullRefreshState::Loading);
  if (!insetBeforeLoading_) insetBeforeLoading_ = sv.contentInset();
  platform::View::animate(0.2, [&sv] {
    sv.setContentInset(platform::EdgeInsets{0, 0, kPullDistance, 0});
  });
}

void RefreshTableFooter::dataSourceDidFinishLoading(platform::ScrollView& sv) {
  // A load the footer did not start (the first page, a pull-down refresh) leaves the list where
  // it is: moving on would hide the first row under the bar.
  if (state() != PullRefreshState::Loading) {
    setState(PullRefreshState::Normal);
    return;
  }
  // Lists here start below their bar: a top inset kept after the load would leave a blank band
  // above the first row, so the list returns to its own inset.
  const platform::EdgeInsets inset = insetBeforeLoading_.value_or(sv.contentInset());
  insetBeforeLoading_.reset();
  sv.setContentInset(inset);
  const platform::Point o = sv.contentOffset();
  const double maxY =
      std::max(-inset.top, sv.contentSize().height + inset.bottom - sv.frame().height());
  sv.setContentOffset(platform::Point{o.x, std::clamp(o.y + kPullDistance, -inset.top, maxY)});
  setState(PullRefreshState::Normal);
}
