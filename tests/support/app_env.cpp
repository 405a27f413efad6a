#include "support/app_env.h"

#include <stdlib.h>

#include <filesystem>

#include "AppSingletons.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/location/location_manager.h"
#include "Platform/media/audio_session.h"
#include "Platform/services/ad_network.h"
#include "Platform/services/analytics.h"
#include "Platform/services/backend_file.h"
#include "Platform/services/crash_reporter.h"
#include "Platform/services/image_loader.h"
#include "Platform/services/invitations.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"

namespace testing_support {

AppEnv::AppEnv(double wallStart) : loop(wallStart) {
  std::string templ = (std::filesystem::temp_directory_path() / "tavri-app-XXXXXX").string();
  home_ = ::mkdtemp(templ.data()) ? templ : std::string();
  platform::Settings::resetCurrent();
  platform::DeviceOptions::resetCurrent();
  platform::Paths::setCurrentHome(home_);
  (void)platform::Paths::current()->prepare();
  resetSingletons();
}

AppEnv::~AppEnv() {
  resetSingletons();
  platform::SetTransport(nullptr);
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

void AppEnv::resetSingletons() {
  ResetApplicationSingletons();
  platform::UserDefaults::resetStandard();
  platform::AlertView::resetRegistry();
  platform::Storyboard::resetAll();
  platform::NavigationBar::resetAppearance();
  platform::Application::resetShared();
  platform::MobileBackend::resetInstance();
  platform::Analytics::resetInstance();
  platform::AdNetwork::resetInstance();
  platform::CrashReporter::resetInstance();
  platform::Invitations::resetInstance();
  platform::ServiceLog::resetInstance();
  platform::AudioSession::resetSharedInstance();
  platform::ImageLoader::resetShared();
  platform::BackendFile::setProvider(nullptr);
  platform::LocationManager::setDeviceConfig({});
}

std::string AppEnv::documents(const std::string& name) const {
  return home_ + "/Documents" + (name.empty() ? "" : "/" + name);
}

std::string TestsPath(const std::string& relative) {
  return std::string(TAVRI_TESTS_DIR) + "/" + relative;
}

}  // namespace testing_support
