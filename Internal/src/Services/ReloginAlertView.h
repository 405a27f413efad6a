#pragma once
// The question that asks the user to log in again after the service answered 401. At most one
// question stands at a time, however many requests fail; "YES" marks the last login as expired
// (in memory only: it reaches "Info.dat" with the next login) and puts the automatic-login screen
// over whatever is on screen.
#include <memory>

#include "Platform/base/singleton.h"
#include "Platform/ui/alert_view.h"

class ReloginAlertView : public platform::Singleton<ReloginAlertView>,
                         public platform::AlertViewDelegate,
                         public std::enable_shared_from_this<ReloginAlertView> {
 public:
  // True while the question is on screen.
  bool isRendered = false;

  // Shows the question unless it is already shown.
  void doAlert();
  void clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
};
