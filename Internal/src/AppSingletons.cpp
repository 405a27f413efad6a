#include "AppSingletons.h"

#include "Platform/base/shared_state.h"

void ResetApplicationSingletons() { platform::ResetGroupState(platform::ResetGroup::Application); }
