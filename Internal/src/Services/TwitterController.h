#pragma once
// Lets the user choose one of the device's Twitter accounts (a sheet when there are several)
// before a tweet. The process-wide instance is the delegate of its sheets.
#include <memory>
#include <string>
#include <vector>

#include "Platform/base/singleton.h"
#include "Platform/services/device_accounts.h"
#include "Platform/ui/action_sheet.h"

namespace platform {
class View;
}

class TwitterController : public platform::Singleton<TwitterController>,
                          public platform::ActionSheetDelegate,
                          public std::enable_shared_from_this<TwitterController> {
 public:
  // Chooses the account, then tweets `message` with the position. When the choice found no usable
  // account (none on the device, access refused) the user has been told so and nothing is sent.
  // True when the tweet came back with an id.
  bool presentSelectAccountFromViewWithMessage(const std::shared_ptr<platform::View>& view,
                                               const std::string& message, double latitude,
                                               double longitude);
  // Makes the only account the main account, or with several shows a sheet of their user names
  // in `view` and turns the run loop in 0.125-second steps until one is picked.
  void presentSelectAccountFromView(const std::shared_ptr<platform::View>& view);

  // A pick: ends the choice; a button of an account makes it the main account.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;

  bool isSelected = false;
  std::vector<std::shared_ptr<platform::Account>> arrayAccount;
};
