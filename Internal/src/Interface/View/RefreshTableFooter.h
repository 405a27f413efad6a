#pragma once
// The pull-up footer of the list screens: pulled 65 points past the end of the content and let
// go, it asks for the next page and stays in sight while the page loads; once the page it asked
// for is there the list gets back the inset it had and moves on to the new rows.
#include <optional>

#include "Platform/ui/readymade_refresh.h"

class RefreshTableFooter : public platform::PullRefreshView {
 public:
  static constexpr double kPullDistance = 65;

  explicit RefreshTableFooter(const platform::Rect& frame)
      : platform::PullRefreshView(frame, false) {}

  void scrollViewDidScroll(platform::ScrollView& sv) override;
  void scrollViewDidEndDragging(platform::ScrollView& sv) override;
  void dataSourceDidFinishLoading(platform::ScrollView& sv) override;

 private:
  // The list's inset before the footer made room for itself; the list returns to it.
  std::optional<platform::EdgeInsets> insetBeforeLoading_;
};
