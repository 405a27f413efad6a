#pragma once
// The pull-down header of the list screens: pulled 129 points past the top and let go, it asks for
// a refresh; while loading it keeps up to 60 points of itself in sight.
#include "Platform/ui/readymade_refresh.h"

class RefreshTableHeader : public platform::PullRefreshView {
 public:
  static constexpr double kPullDistance = 129;
  static constexpr double kLoadingInset = 60;

  explicit RefreshTableHeader(const platform::Rect& frame)
      : platform::PullRefreshView(frame, true) {}

  void scrollViewDidScroll(platform::ScrollView& sv) override;
  void scrollViewDidEndDragging(platform::ScrollView& sv) override;
  void dataSourceDidFinishLoading(platform::ScrollView& sv) override;
};
