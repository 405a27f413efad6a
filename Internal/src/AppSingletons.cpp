#include "AppSingletons.h"

#include "Location/MyLocation.h"
#include "Location/WayPointManager.h"
#include "Services/DeleteAccountAlertView.h"
#include "Services/PostDataManager.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserDataManager.h"

void ResetApplicationSingletons() {
  UserDataManager::resetInstance();
  ReloginAlertView::resetInstance();
  DeleteAccountAlertView::resetInstance();
  PostDataManager::resetInstance();
  WayPointManager::resetInstance();
  MyLocation::resetInstance();
}
