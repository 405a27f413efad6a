/*
 * Installs a fresh state store as the environment's application store for the context's lifetime,
 * then clears it and restores the previous store on destruction.
 */
#include "AppSingletons.h"

AppContext::AppContext() : environment_(platform::Environment::current()) {
  previous_ = environment_.attachApplication(&store_);
}

AppContext::~AppContext() {
  store_.clear();
  environment_.attachApplication(previous_);
}

void ResetApplicationSingletons() {
  platform::Environment::current().state(platform::ResetGroup::Application).clear();
}
