#pragma once
// What the two follow lists share: the signed-in user's follows (`SceneFollow`) or followers
// (`SceneFollower`), 30 users a page, one section a page, pulled down to start again and pulled up
// for the next page after a full one. A list whose first page is empty shows one placeholder row.
// A row opens that user's page; a follow or unfollow of a listed user made on another screen shows
// on the user's rows.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Interface/Scene/RefreshTableScene.h"
#include "Interface/View/UIFollowButton.h"
#include "Services/NETFollower.h"

class UserData;
class UIGrayActivityIndicator;

class FollowListScene : public RefreshTableScene,
                        public RefreshTableSceneDelegate,
                        public NETFollowerDelegate,
                        public FollowStateObserver {
 public:
  // The loaded pages, in order; each page holds at least one user. Null before the first reply
  // and from the start of a refresh; empty when the first reply brought nobody.
  using Pages = std::vector<std::vector<std::shared_ptr<UserData>>>;

  static constexpr int kPageSize = 30;
  static constexpr double kRowHeight = 60;
  // The placeholder row of an empty list.
  static constexpr const char* kEmptyCell = "NotFollowerCell";
  // The tags of a user row: the face, the name, the follow button.
  static constexpr int kTagFace = 1;
  static constexpr int kTagName = 2;
  static constexpr int kTagFollow = 3;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---- RefreshTableSceneDelegate
  void beginToReloadData(int direction) override;
  // ---- NETFollowerDelegate
  void doneGetFollower(const std::vector<std::shared_ptr<UserData>>& users) override;
  void failedGetFollower() override;
  // Removes the footer and ends the load.
  void getNextPageView();
  // ---- FollowStateObserver: the rows of that user show the new state.
  void followStateChanged(const std::string& userID, bool following) override;

  // ---- the table
  int numberOfSectionsInTableView(platform::TableView& tv) override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(platform::TableView& tv, const platform::IndexPath& ip) override;

  std::shared_ptr<UIGrayActivityIndicator> indicator() const { return indicator_; }
  // The user of a row (null for the placeholder row or outside the pages).
  std::shared_ptr<UserData> userAt(const platform::IndexPath& ip) const;

  // Registers the list's row prototypes (the user row under `userCell`, the placeholder row with
  // `emptyText`) on a table.
  static void registerPrototypes(platform::TableView& table, const std::string& userCell,
                                 const std::string& emptyText, bool emptyRowInvites);

 protected:
  // Whom the list holds: true for the users the signed-in user follows.
  virtual bool isFrom() const = 0;
  // The prototype of a user row.
  virtual std::string userCellIdentifier() const = 0;
  virtual std::string screenName() const = 0;
  virtual std::string titleText() const = 0;
  virtual std::string emptyText() const = 0;
  // What a tap on the placeholder row does.
  virtual void onEmptyRow() {}
  virtual bool emptyRowInvites() const { return false; }

  std::shared_ptr<Pages> pages_;

 private:
  std::shared_ptr<UIGrayActivityIndicator> indicator_;
  // The service's pages answered since the last refresh: the next one asked for. It runs ahead
  // of the pages shown when a reply held only users already listed.
  int pagesAnswered_ = 0;
  // The ids of the users listed: a page read after someone followed or was followed meanwhile
  // starts with users of the page before, which are not listed twice.
  std::set<std::string> listedIDs_;
};
