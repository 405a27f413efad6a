#include "AppSingletons.h"

#include "Services/DeleteAccountAlertView.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserDataManager.h"

void ResetApplicationSingletons() {
  UserDataManager::resetInstance();
  ReloginAlertView::resetInstance();
  DeleteAccountAlertView::resetInstance();
}
