#include "AppSingletons.h"

#include "Services/UserDataManager.h"
#include "Voice/VoiceManager.h"

void ResetApplicationSingletons() {
  UserDataManager::resetInstance();
  VoiceManager::resetInstance();
}
