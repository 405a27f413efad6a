#include "AppSingletons.h"

#include "Services/MyS3File.h"
#include "Services/UserDataManager.h"

void ResetApplicationSingletons() {
  UserDataManager::resetInstance();
  MyS3File::resetClient();
}
