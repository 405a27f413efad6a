/*
 * Supplies the follow list's localized title and empty text, and opens the invitation sheet when
 * the empty row is tapped.
 */
#include "Interface/Scene/SceneFollow.h"

#include "Platform/foundation/localized_strings.h"
#include "Services/Inviter.h"

std::string SceneFollow::titleText() const { return platform::LocalizedString("FollowCount"); }

std::string SceneFollow::emptyText() const { return platform::LocalizedString("FollowListEmpty"); }

void SceneFollow::onEmptyRow() { Inviter::showInviteSheetInView(view()); }
