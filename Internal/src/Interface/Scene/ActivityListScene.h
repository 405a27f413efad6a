#pragma once
// What the activity list (`SceneActivity`) and the notification list (`SceneNotification`) share:
// one section of "ActivityCell" rows straight from a store, unread rows tinted, and a pull-down
// that marks every row read and fetches what is new. Marking read makes the store call back at
// once; only the fetch's answer ends the pull.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Interface/Scene/RefreshTableScene.h"

class ActivityCell;

class ActivityListScene : public RefreshTableScene, public RefreshTableSceneDelegate {
 public:
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override;

 protected:
  // Titles the screen with the text of `titleKey` and sets up the table and its pull-down; while
  // the list holds no rows it shows the text of `emptyKey`.
  void setUpList(const std::string& titleKey, const std::string& emptyKey);
  // The data source's row count: `rows`, with the empty list's text shown when there are none
  // and no fetch made on opening is still running.
  int rowsShown(int rows);
  // A fetch made on opening runs (true) or has answered or failed (false): until then an empty
  // list does not yet say there is nothing.
  void setFetchingOnOpening(bool fetching);
  // The row at `ip`: read or unread, its time and text, named "<idPrefix>.row.<n>".
  std::shared_ptr<ActivityCell> listCell(platform::TableView& tv, const platform::IndexPath& ip,
                                         bool read, const std::optional<std::string>& created,
                                         const std::string& text, const std::string& idPrefix);
  // Runs `markAll` (the store's "mark everything read"); its call back ends nothing.
  void markAllRead(const std::function<void()>& markAll);
  // The store called back: the table shows it again, and a fetch's answer ends the pull.
  void storeChanged();

 private:
  bool markingAll_ = false;
  bool fetchingOnOpening_ = false;
  std::shared_ptr<platform::Label> emptyLabel_;
};
