#include "AppSingletons.h"

#include "Services/UserDataManager.h"

void ResetApplicationSingletons() { UserDataManager::resetInstance(); }
