#pragma once
// The users the signed-in user follows. On an empty list the placeholder row invites friends.
#include "Interface/Scene/FollowListScene.h"

class SceneFollow : public FollowListScene {
 public:
  static constexpr const char* kCellIdentifier = "FollowCell";

  std::shared_ptr<Pages> arrayFollow() const { return pages_; }

 protected:
  bool isFrom() const override { return true; }
  std::string userCellIdentifier() const override { return kCellIdentifier; }
  std::string screenName() const override { return "SceneFollow"; }
  std::string titleText() const override;
  std::string emptyText() const override;
  // Opens the invitation sheet in the screen's view.
  void onEmptyRow() override;
  bool emptyRowInvites() const override { return true; }
};
