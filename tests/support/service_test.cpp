#include "support/service_test.h"

#include "Platform/base/clock.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/ui/alert_view.h"
#include "Services/AppDelegate.h"
#include "Services/AppEnvironment.h"

namespace testing_support {

testsupport::LocalService* LocalServiceTest::service = nullptr;

void LocalServiceTest::SetUpTestSuite() {
  service = new testsupport::LocalService();
  ASSERT_TRUE(service->start()) << service->error();
}

void LocalServiceTest::TearDownTestSuite() {
  delete service;
  service = nullptr;
}

void LocalServiceTest::SetUp() {
  ASSERT_TRUE(service && service->running());
  // A manual clock set to the real time (the service checks the time of signatures): waits jump
  // from timer to timer, and keep the real pace while a request is on its way.
  env = std::make_unique<AppEnv>(platform::RealClock().wallNow());
  auto settings = platform::Settings::load(service->settingsPath());
  ASSERT_TRUE(settings);
  platform::Settings::setCurrent(*settings);
  AppEnvironment::applyCurrent();         // trusts the test CA the settings name
  AppDelegate::installRequestHandlers();  // as a launch does
  platform::SetTransport(nullptr);
  platform::AlertView::setShowObserver(
      [this](platform::AlertView& a) { shown.push_back(a.title() + "|" + a.message()); });
}

void LocalServiceTest::TearDown() {
  platform::AlertView::setShowObserver(nullptr);
  platform::SetURLLoadingConfig({});
  env.reset();
}

}  // namespace testing_support
