#pragma once
// The service's notifications, newest first, straight from the notification store: unread rows are
// tinted, a tap marks the row read and opens the notification's page in the in-app browser (web
// addresses only), a pull-down marks everything read and fetches what is new.
#include <memory>
#include <optional>

#include "Interface/Scene/ActivityListScene.h"
#include "Services/NotifyManager.h"

class SceneNotification : public ActivityListScene, public NotifyManagerDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- pull-down (0) refreshes; there are no pages (1 does nothing)
  void beginToReloadData(int direction) override;
  void callbackAddedNotify() override;

  // ---- table
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  void didSelectRowAtIndexPath(platform::TableView& tv, const platform::IndexPath& ip) override;

 private:
  void scrollToTop();
  // The notification store's callbacks reach this screen for as long as it lives, and no longer.
  std::shared_ptr<NotifyManagerDelegate> storeDelegate_;
};
