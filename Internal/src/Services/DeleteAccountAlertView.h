#pragma once
// The question before deleting the own account. "YES" deletes the account on the service, wipes
// the own record and starts over at the tutorial; a failed deletion changes nothing and says so.
// At most one question stands at a time.
#include <memory>

#include "Platform/base/singleton.h"
#include "Platform/ui/alert_view.h"

class DeleteAccountAlertView : public platform::Singleton<DeleteAccountAlertView>,
                               public platform::AlertViewDelegate,
                               public std::enable_shared_from_this<DeleteAccountAlertView> {
 public:
  bool isRendered = false;

  void doAlert();
  void clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
};
