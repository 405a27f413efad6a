/*
 * Builds each test's fresh installation: a manual-clock loop started at `wallStart`, a new
 * temporary home folder made from a mkdtemp template, default settings and device options, and the
 * home's paths prepared. The destructor resets the environment's process-wide state and then
 * deletes the folder.
 */
#include "support/app_env.h"

#include <stdlib.h>

#include <filesystem>

#include "Platform/base/context.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"

namespace testing_support {

AppEnv::AppEnv(double wallStart) : loop(wallStart) {
  std::string templ = (std::filesystem::temp_directory_path() / "tavri-app-XXXXXX").string();
  // When mkdtemp fails the home stays empty, and the destructor then removes nothing.
  home_ = ::mkdtemp(templ.data()) ? templ : std::string();
  platform::Settings::resetCurrent();
  platform::DeviceOptions::resetCurrent();
  platform::Paths::setCurrentHome(home_);
  (void)platform::Paths::current()->prepare();
}

AppEnv::~AppEnv() {
  platform::Environment::current().resetState();
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

void AppEnv::resetSingletons() { platform::Environment::current().resetState(); }

std::string AppEnv::documents(const std::string& name) const {
  // An empty name gives the folder itself, "<home>/Documents"; "a.dat" gives
  // "<home>/Documents/a.dat".
  return home_ + "/Documents" + (name.empty() ? "" : "/" + name);
}

std::string TestsPath(const std::string& relative) {
  return std::string(TAVRI_TESTS_DIR) + "/" + relative;
}

}  // namespace testing_support
