/*
 * Supplies the follower list's localized title and the text shown when nobody follows.
 */
#include "Interface/Scene/SceneFollower.h"

#include "Platform/foundation/localized_strings.h"

std::string SceneFollower::titleText() const { return platform::LocalizedString("FollowerCount"); }

std::string SceneFollower::emptyText() const {
  return platform::LocalizedString("FollowerListEmpty");
}
