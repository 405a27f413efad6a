#include "AppSingletons.h"

#include "Interface/View/MediaFocusManager.h"
#include "Location/MyLocation.h"
#include "Location/WayPointManager.h"
#include "Services/DeleteAccountAlertView.h"
#include "Services/MyS3File.h"
#include "Services/PostDataManager.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserDataManager.h"
#include "Voice/VoiceManager.h"

void ResetApplicationSingletons() {
  UserDataManager::resetInstance();
  ReloginAlertView::resetInstance();
  DeleteAccountAlertView::resetInstance();
  PostDataManager::resetInstance();
  WayPointManager::resetInstance();
  MyLocation::resetInstance();
  VoiceManager::resetInstance();
  MyS3File::resetClient();
  MediaFocusManager::resetInstance();
}
