#pragma once
// The users who follow the signed-in user. The placeholder row of an empty list does nothing.
#include "Interface/Scene/FollowListScene.h"

class SceneFollower : public FollowListScene {
 public:
  static constexpr const char* kCellIdentifier = "FollowerCell";

  std::shared_ptr<Pages> arrayFollower() const { return pages_; }

 protected:
  bool isFrom() const override { return false; }
  std::string userCellIdentifier() const override { return kCellIdentifier; }
  std::string screenName() const override { return "SceneFollower"; }
  std::string titleText() const override;
  std::string emptyText() const override;
};
