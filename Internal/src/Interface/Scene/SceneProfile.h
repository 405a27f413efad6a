#pragma once
// Any user's page, from the user's id: the profile header with the follow button, and the user's
// first 100 posts below it, each playable and opening its detail from its photo. The user is
// fetched at the first appearance, the posts once the user has arrived.
//
//   auto profile = std::make_shared<SceneProfile>();
//   profile->setUserID(id);
//   nav->pushViewController(profile, true);
#include <memory>
#include <string>

#include "Interface/Scene/ProfilePageScene.h"
#include "Interface/View/UIFollowButton.h"
#include "Services/JSONDelegate.h"
#include "Services/NETUserGet.h"

class AudioManager;
class ProfileTopCell;
class UIGrayActivityIndicator;
class UIPostDataFirstCell;
class UserData;

class SceneProfile : public ProfilePageScene,
                     public NETUserGetDelegate,
                     public JSONDelegate,
                     public FollowStateObserver {
 public:
  static constexpr int kPostLimit = 100;

  SceneProfile() = default;
  ~SceneProfile() override;

  // The user to show, before the push.
  void setUserID(std::string id) { userID_ = std::move(id); }
  const std::string& userID() const { return userID_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void doneGetUser(const std::shared_ptr<UserData>& user) override;
  void failedGetUser() override;
  void failedGetUserConnection() override;

  unsigned implementedCallbacks() const override { return kDoneOneParseJSON; }
  void doneOneParseJSON(const PostArray& posts) override;
  // The page keeps the header without posts.
  void failedAccess() override {}

  int numberOfSectionsInTableView(platform::TableView& tv) override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override;

  // The header's follow button changed the signed-in user's follow of this user: the follower
  // count moves with it.
  void followChanged(bool following);
  // ---- FollowStateObserver: a follow of this user made on another screen shows in the header
  // (its button and follower count).
  void followStateChanged(const std::string& userID, bool following) override;
  // Rebuilds the player items: item i is the voice of post i.
  void soundRefresh();
  // The height of a post row, measured on a cell laid out by its constraints.
  double postRowHeight();

  std::shared_ptr<UserData> userData;
  bool didLoaded = false;
  std::shared_ptr<UIGrayActivityIndicator> indicator;
  std::shared_ptr<ProfileTopCell> viewProfileTopCell;
  std::optional<PostArray> arrayPostData;
  std::shared_ptr<UIPostDataFirstCell> viewPostData;

 private:
  std::string userID_;
};
