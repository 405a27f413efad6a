#include "Interface/View/RefreshTableFooter.h"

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
  platform::View::animate(0.2, [&sv] {
    sv.setContentInset(platform::EdgeInsets{0, 0, kPullDistance, 0});
  });
}

void RefreshTableFooter::dataSourceDidFinishLoading(platform::ScrollView& sv) {
  sv.setContentInset(platform::EdgeInsets{kPullDistance, 0, 0, 0});
  const platform::Point o = sv.contentOffset();
  sv.setContentOffset(platform::Point{o.x, o.y + kPullDistance});
  setState(PullRefreshState::Normal);
}
