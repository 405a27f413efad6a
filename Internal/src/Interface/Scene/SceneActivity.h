#pragma once
// What other users did to the signed-in user (likes, follows, favourites, comments), newest first,
// straight from the activity store: unread rows are tinted, a tap marks the row read and opens the
// post or the user it is about, a pull-down marks everything read and fetches what is new.
//
// Opening the screen fetches from the last-notify time it finds and moves that time to the moment
// of opening only once the fetch has answered, so an activity that came after the last fetch is
// never skipped.
#include <memory>
#include <optional>
#include <string>

#include "Interface/Scene/ActivityListScene.h"
#include "Services/ActivityManager.h"

class ActivityData;

class SceneActivity : public ActivityListScene, public ActivityManagerDelegate {
 public:
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // ---- pull-down (0) refreshes; there are no pages (1 does nothing)
  void beginToReloadData(int direction) override;
  void callbackAddedActivity() override;

  // ---- table
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  void didSelectRowAtIndexPath(platform::TableView& tv, const platform::IndexPath& ip) override;

  // The row's text: the acting user's name and the localized suffix of its type ("Like",
  // "Follow", "Favorite", "Comment"); any other type shows the name alone.
  static std::string TextOf(const ActivityData& activity);
  // The localized text that follows the name for the activity's type ("" for another type).
  static std::string SuffixOf(const ActivityData& activity);
  // What a row's path opens: the kind ("posts" or "users") and the id, from "/kind/id.json";
  // nullopt when the path has fewer than three parts or no id.
  struct Target {
    std::string kind;
    std::string id;
  };
  static std::optional<Target> TargetOf(const std::optional<std::string>& path);

 private:
  void fetchOnOpening();
  // The activity store's callbacks reach this screen for as long as it lives, and no longer.
  std::shared_ptr<ActivityManagerDelegate> storeDelegate_;
};
