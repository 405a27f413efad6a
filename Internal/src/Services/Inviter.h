#pragma once
// The sheet with which the user invites friends through the invitation client: Facebook, e-mail,
// SMS or LINE. The process-wide instance is the delegate of every sheet it shows.
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "Platform/base/singleton.h"
#include "Platform/ui/action_sheet.h"

namespace platform {
class View;
}

class Inviter : public platform::Singleton<Inviter>,
                public platform::ActionSheetDelegate,
                public std::enable_shared_from_this<Inviter> {
 public:
  // Shows the sheet titled with the localized "Invite" in `view`.
  static void showInviteSheetInView(const std::shared_ptr<platform::View>& view);
  // Shows the sheet titled with `userInfo`'s "title": "Facebook", "Email", "SMS", "LINE" and the
  // cancel button "Cancel" (index 4).
  void presentActionSheetFromView(const std::shared_ptr<platform::View>& view,
                                  const nlohmann::json& userInfo);

  // Buttons 0 to 3 start an invitation of their type; any other index does nothing.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;
};
