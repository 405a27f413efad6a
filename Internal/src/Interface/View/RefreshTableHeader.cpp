#include "Interface/View/RefreshTableHeader.h"

#include <algorithm>

using platform::PullRefreshState;

void RefreshTableHeader::scrollViewDidScroll(platform::ScrollView& sv) {
  const double y = sv.contentOffset().y;
  if (state() == PullRefreshState::Loading) {
    const double top = std::clamp(-y, 0.0, kLoadingInset);
    sv.setContentInset(platform::EdgeInsets{top, 0, 0, 0});
    return;
  }
  if (!sv.isDragging()) return;
  const bool loading = delegateIsLoading();
  if (state() == PullRefreshState::Pulling && y > -kPullDistance && y < 0 && !loading) {
    setState(PullRefreshState::Normal);
  } else if (state() == PullRefreshState::Normal && y < -kPullDistance && !loading) {
    setState(PullRefreshState::Pulling);
  }
}

void RefreshTableHeader::scrollViewDidEndDragging(platform::ScrollView& sv) {
  const double y = sv.contentOffset().y;
  if (y > -kPullDistance || delegateIsLoading()) return;
  if (auto d = delegate()) d->didTriggerRefresh(*this, 0);
  setState(PullRefreshState::Loading);
  platform::View::animate(0.2, [&sv] { sv.setContentInset(platform::EdgeInsets{0, 0, 0, 0}); });
}

void RefreshTableHeader::dataSourceDidFinishLoading(platform::ScrollView& sv) {
  // The inset that kept the header in sight while loading goes, and the list returns to its top:
  // left in place, the header would stay open under the bar after every refresh.
  platform::View::animate(0.3, [&sv] {
    sv.setContentInset(platform::EdgeInsets{0, 0, 0, 0});
    if (!sv.isDragging() && sv.contentOffset().y < 0)
      sv.setContentOffset(platform::Point(sv.contentOffset().x, 0));
  });
  setState(PullRefreshState::Normal);
}
