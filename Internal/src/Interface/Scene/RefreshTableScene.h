#pragma once
// The base of the list screens: a table screen with a pull-down header that refreshes the list and
// a pull-up footer that loads the next page. The loading itself is done by the
// RefreshTableSceneDelegate (every list screen is its own); `finishReloadingData` must follow
// every load, good or bad.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/ui/readymade_refresh.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/view_controller.h"

class RefreshTableHeader;
class RefreshTableFooter;
class UIGrayActivityIndicator;

class RefreshTableSceneDelegate {
 public:
  virtual ~RefreshTableSceneDelegate() = default;
  // direction 0: start again from the first page; 1: the next page.
  virtual void beginToReloadData(int direction) = 0;
};

class RefreshTableScene : public platform::ViewController,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate,
                          public platform::PullRefreshDelegate {
 public:
  // The screen's view is its table view, the size of the screen.
  void loadView() override;
  void viewDidLoad() override;
  platform::StatusBarStyle preferredStatusBarStyle() const override {
    return platform::StatusBarStyleOver(colorBehindStatusBar());
  }
  std::shared_ptr<platform::TableView> tableView();

  // Called by a subclass once its table view exists (in its own view loading).
  void initWithScrollView(const std::shared_ptr<platform::TableView>& scrollView,
                          const std::shared_ptr<RefreshTableSceneDelegate>& delegate);
  void initWithScrollViewNoHeader(const std::shared_ptr<platform::TableView>& scrollView,
                                  const std::shared_ptr<RefreshTableSceneDelegate>& delegate);
  void createHeaderView();
  void setFooterView();
  void removeFooterView();
  void finishReloadingData();

  // Sets the default tracker's screen name and reports a screen view at once; nothing is stored.
  void setScreenName(const std::string& name);

  std::shared_ptr<UIGrayActivityIndicator> getIndicator();
  void addHomeButton();
  void onHome();
  void viewControlDestroy();

  std::shared_ptr<RefreshTableHeader> refreshHeaderView() const { return refreshHeaderView_; }
  std::shared_ptr<RefreshTableFooter> refreshFooterView() const { return refreshFooterView_; }
  bool reloading() const { return reloading_; }
  void setReloading(bool r) { reloading_ = r; }
  std::shared_ptr<platform::TableView> scrollView() const { return scrollView_; }
  std::shared_ptr<RefreshTableSceneDelegate> refreshTableDelegate() const;
  void setRefreshTableDelegate(const std::shared_ptr<RefreshTableSceneDelegate>& d);

  // ---- scroll view delegate
  void scrollViewDidScroll(platform::ScrollView& sv) override;
  void scrollViewDidEndDragging(platform::ScrollView& sv, bool willDecelerate) override;

  // ---- the header's and footer's delegate
  void didTriggerRefresh(platform::PullRefreshView& view, int direction) override;
  std::optional<bool> isLoading(platform::PullRefreshView& view) override { return reloading_; }
  std::optional<double> lastUpdated(platform::PullRefreshView& view) override;

  // ---- an empty table until a subclass answers
  int numberOfRowsInSection(platform::TableView& tv, int section) override { return 0; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;

 private:
  void attach(const std::shared_ptr<platform::TableView>& scrollView,
              const std::shared_ptr<RefreshTableSceneDelegate>& delegate);

  std::shared_ptr<RefreshTableHeader> refreshHeaderView_;
  std::shared_ptr<RefreshTableFooter> refreshFooterView_;
  std::atomic<bool> reloading_{false};
  std::shared_ptr<platform::TableView> scrollView_;
  mutable std::mutex delegateMutex_;
  // Not owning: every list screen is its own delegate, and owning itself would keep it forever.
  std::weak_ptr<RefreshTableSceneDelegate> refreshTableDelegate_;
};
