/*
 * Provides the table and refresh plumbing shared by the list screens. loadView makes a
 * screen-sized table with the scene as its data source and delegate, and a subclass then calls
 * initWithScrollView to attach the table and its RefreshTableSceneDelegate. Scroll events are
 * passed to the header and footer; when one of them triggers, didTriggerRefresh calls
 * beginToReloadData with its direction. While reloading_ is set, isLoading reports a load in
 * progress, and finishReloadingData clears it and puts the footer back below the content. The
 * delegate is held weakly behind a mutex.
 */
#include "Interface/Scene/RefreshTableScene.h"

#include <algorithm>

#include "Interface/Scene/Scene.h"
#include "Interface/View/RefreshTableFooter.h"
#include "Interface/View/RefreshTableHeader.h"
#include "Platform/base/clock.h"
#include "Platform/services/analytics.h"
#include "Platform/ui/screen.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Services/UIViewControllerAPP.h"

void RefreshTableScene::loadView() {
  auto table = std::make_shared<platform::TableView>(platform::Screen::bounds());
  // The scene must already be owned by a shared_ptr for shared_from_this to work.
  auto self = std::dynamic_pointer_cast<RefreshTableScene>(shared_from_this());
  table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
  setView(table);
}

void RefreshTableScene::viewDidLoad() { UIViewControllerAPP::setNavigationDefault(*this); }

std::shared_ptr<platform::TableView> RefreshTableScene::tableView() {
  return std::dynamic_pointer_cast<platform::TableView>(view());
}

void RefreshTableScene::attach(const std::shared_ptr<platform::TableView>& scrollView,
                               const std::shared_ptr<RefreshTableSceneDelegate>& delegate) {
  auto self = std::dynamic_pointer_cast<RefreshTableScene>(shared_from_this());
  // The scene becomes the table's delegate so its scroll events reach the header and footer.
  if (scrollView) scrollView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
  scrollView_ = scrollView;
  setRefreshTableDelegate(delegate);
}

void RefreshTableScene::initWithScrollView(
    const std::shared_ptr<platform::TableView>& scrollView,
    const std::shared_ptr<RefreshTableSceneDelegate>& delegate) {
  attach(scrollView, delegate);
  createHeaderView();
}

void RefreshTableScene::initWithScrollViewNoHeader(
    const std::shared_ptr<platform::TableView>& scrollView,
    const std::shared_ptr<RefreshTableSceneDelegate>& delegate) {
  attach(scrollView, delegate);
}

void RefreshTableScene::createHeaderView() {
  // A previous header is removed so that repeated calls do not stack headers.
  if (refreshHeaderView_ && refreshHeaderView_->superview())
    refreshHeaderView_->removeFromSuperview();
  auto v = view();
  const platform::Rect b = v->bounds();
  // The header sits just above the content. For example, with bounds 568 high it spans y -568 to 0
  // and shows only when the list is pulled down.
  refreshHeaderView_ = std::make_shared<RefreshTableHeader>(
      platform::Rect(0, -b.height(), v->frame().width(), b.height()));
  auto self = std::dynamic_pointer_cast<RefreshTableScene>(shared_from_this());
  refreshHeaderView_->setDelegate(std::weak_ptr<platform::PullRefreshDelegate>(self));
  if (scrollView_) {
    scrollView_->addSubview(refreshHeaderView_);
    // Scrolls back to the top so the new header starts hidden.
    scrollView_->setContentOffset(platform::Point(0, 0));
  }
  refreshHeaderView_->refreshLastUpdatedDate();
}

void RefreshTableScene::setFooterView() {
  if (!scrollView_) return;
  // For a short list, such as 5 rows of 60 (300) in a 568-high frame, the footer goes at 568 and
  // stays out of sight rather than at 300.
  const double y = std::max(scrollView_->contentSize().height, scrollView_->frame().height());
  const platform::Rect frame(0, y, scrollView_->frame().width(), view()->bounds().height());
  // A footer that is already shown is moved; otherwise a new one is made and added.
  if (refreshFooterView_ && refreshFooterView_->superview()) {
    refreshFooterView_->setFrame(frame);
  } else {
    refreshFooterView_ = std::make_shared<RefreshTableFooter>(frame);
    auto self = std::dynamic_pointer_cast<RefreshTableScene>(shared_from_this());
    refreshFooterView_->setDelegate(std::weak_ptr<platform::PullRefreshDelegate>(self));
    scrollView_->addSubview(refreshFooterView_);
  }
  refreshFooterView_->refreshLastUpdatedDate();
}

void RefreshTableScene::removeFooterView() {
  if (refreshFooterView_ && refreshFooterView_->superview())
    refreshFooterView_->removeFromSuperview();
  // Dropping the pointer stops scroll forwarding and finishReloadingData from reaching the footer.
  refreshFooterView_.reset();
}

void RefreshTableScene::finishReloadingData() {
  // Cleared before the header and footer are told, so they read isLoading as false.
  reloading_ = false;
  if (refreshHeaderView_ && scrollView_)
    refreshHeaderView_->dataSourceDidFinishLoading(*scrollView_);
  if (refreshFooterView_ && scrollView_) {
    refreshFooterView_->dataSourceDidFinishLoading(*scrollView_);
    // The content has changed, so the footer is placed again below it.
    setFooterView();
  }
}

void RefreshTableScene::setScreenName(const std::string& name) {
  auto tracker = platform::Analytics::Instance()->defaultTracker();
  // Without a default tracker nothing is reported.
  if (!tracker) return;
  tracker->setScreenName(name);
  tracker->sendAppView();
}

std::shared_ptr<UIGrayActivityIndicator> RefreshTableScene::getIndicator() {
  return Scene::IndicatorFor(*this);
}

void RefreshTableScene::addHomeButton() { Scene::AddHomeButtonTo(*this); }

void RefreshTableScene::onHome() { Scene::PopToRoot(*this); }

void RefreshTableScene::viewControlDestroy() { dismissViewController(true); }

std::shared_ptr<RefreshTableSceneDelegate> RefreshTableScene::refreshTableDelegate() const {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  // This is null once the delegate is gone.
  return refreshTableDelegate_.lock();
}

void RefreshTableScene::setRefreshTableDelegate(
    const std::shared_ptr<RefreshTableSceneDelegate>& d) {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  refreshTableDelegate_ = d;
}

void RefreshTableScene::scrollViewDidScroll(platform::ScrollView& sv) {
  if (refreshHeaderView_) refreshHeaderView_->scrollViewDidScroll(sv);
  if (refreshFooterView_) refreshFooterView_->scrollViewDidScroll(sv);
}

void RefreshTableScene::scrollViewDidEndDragging(platform::ScrollView& sv, bool) {
  if (refreshHeaderView_) refreshHeaderView_->scrollViewDidEndDragging(sv);
  if (refreshFooterView_) refreshFooterView_->scrollViewDidEndDragging(sv);
}

void RefreshTableScene::didTriggerRefresh(platform::PullRefreshView&, int direction) {
  // A trigger is ignored when the delegate no longer exists.
  if (auto d = refreshTableDelegate()) d->beginToReloadData(direction);
}

std::optional<double> RefreshTableScene::lastUpdated(platform::PullRefreshView&) {
  // The last update is always reported as the current time.
  return platform::Now();
}

std::shared_ptr<platform::TableViewCell> RefreshTableScene::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  // The base has zero rows, so this only answers for subclasses that add rows but do not supply
  // cells.
  return tv.dequeueReusableCellWithIdentifier("Cell", ip);
}
