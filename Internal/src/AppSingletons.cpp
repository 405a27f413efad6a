#include "AppSingletons.h"

#include "Location/MyLocation.h"
#include "Location/WayPointManager.h"
#include "Services/PostDataManager.h"
#include "Services/UserDataManager.h"

void ResetApplicationSingletons() {
  UserDataManager::resetInstance();
  PostDataManager::resetInstance();
  WayPointManager::resetInstance();
  MyLocation::resetInstance();
}
