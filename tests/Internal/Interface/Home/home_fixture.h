#pragma once
// Screens of the home map against a local service seeded with a small neighbourhood of posts:
// a signed-in user on a device standing at the seed point, launched as the application launches.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneHome.h"
#include "Platform/location/location_manager.h"
#include "Platform/media/audio_session.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/window.h"
#include "Services/ActivityManager.h"
#include "Services/AppDelegate.h"
#include "Services/NETBase.h"
#include "Services/UserDataManager.h"
#include "support/service_test.h"

namespace home_test {

inline const platform::Coordinate kSeed{35.6812, 139.7671};
// The number of posts the service seeds around its point.
constexpr std::size_t kSeededPosts = 12;

class SeededServiceTest : public testing_support::LocalServiceTest {
 protected:
  static void SetUpTestSuite() {
    service = new testsupport::LocalService();
    testsupport::LocalService::Options options;
    options.seed = std::make_pair(kSeed.latitude, kSeed.longitude);
    ASSERT_TRUE(service->start(options)) << service->error();
    // The voices and pictures live under the store's public host name.
    service->mergeSettings(
        {{"hosts", {{service->bucket(), "https://127.0.0.1:" + std::to_string(service->port())}}}});
  }

  void SetUp() override {
    LocalServiceTest::SetUp();
    ActivityManager::resetInstance();
    standAt(kSeed);
  }

  void TearDown() override {
    Scene::setTopViewController(nullptr);
    if (delegate) delegate->window.reset();
    delegate.reset();
    ActivityManager::resetInstance();
    LocalServiceTest::TearDown();
  }

  void standAt(std::optional<platform::Coordinate> fix, bool enabled = true) {
    platform::DeviceLocationConfig device;
    device.fix = fix;
    device.servicesEnabled = enabled;
    platform::LocationManager::setDeviceConfig(device);
  }

  // Creates an account on the service and stores it as the device's fresh login.
  void signIn(const std::string& id) {
    auto reply = NETBase::PostConnectionSync(
        "/users.json", nlohmann::json{{"id", id}, {"password", "pw-" + id}, {"name", id}}, nullptr);
    ASSERT_TRUE(reply) << "account not created";
    auto m = UserDataManager::Instance();
    m->mineData()->userData->user_id = (*reply)["data"]["id"].get<std::string>();
    m->mineData()->sessionToken = (*reply)["data"]["session_token"].get<std::string>();
    m->mineData()->password = "pw-" + id;
    m->mineData()->latestLogin = platform::Now();
    ASSERT_TRUE(m->saveMineData());
  }

  // Launches the application; a signed-in user lands on the home screen, which is returned once
  // its first load has been shown.
  std::shared_ptr<SceneHome> launch() {
    delegate = ApplicationMain(nlohmann::json::object());
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
        delegate->window->rootViewController());
    if (!nav) return nullptr;
    auto home = std::dynamic_pointer_cast<SceneHome>(nav->viewControllers().front());
    if (!home) return nullptr;
    waitLoaded(home);
    return home;
  }

  void waitLoaded(const std::shared_ptr<SceneHome>& home) {
    waitFor([&] { return home->currentSectionObject && !home->reloading; });
  }

  std::shared_ptr<AppDelegate> delegate;
  platform::Driver driver;
};

}  // namespace home_test
