#pragma once
// The pull-up footer of the list screens: pulled 65 points past the end of the content and let
// go, it asks for the next page and stays in sight while the page loads.
#include "Platform/ui/readymade_refresh.h"

class RefreshTableFooter : public platform::PullRefreshView {
 public:
  static constexpr double kPullDistance = 65;

  explicit RefreshTableFooter(const platform::Rect& frame)
      : platform::PullRefreshView(frame, false) {}

  void scrollViewDidScroll(platform::ScrollView& sv) override;
  void scrollViewDidEndDragging(platform::ScrollView& sv) override;
  void dataSourceDidFinishLoading(platform::ScrollView& sv) override;
};
