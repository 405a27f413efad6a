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
#include "support/screen_fixture.h"

namespace home_test {

inline const platform::Coordinate kSeed{testing_support::kSeedLatitude,
                                        testing_support::kSeedLongitude};
// The number of posts the service seeds around its point.
constexpr std::size_t kSeededPosts = 12;

class SeededServiceTest : public testing_support::SeededServiceTest {
 protected:
  void SetUp() override {
    testing_support::SeededServiceTest::SetUp();
    ActivityManager::resetInstance();
    standAt(kSeed);
  }

  void TearDown() override {
    Scene::setTopViewController(nullptr);
    if (delegate) delegate->window.reset();
    delegate.reset();
    ActivityManager::resetInstance();
    testing_support::SeededServiceTest::TearDown();
  }

  void standAt(std::optional<platform::Coordinate> fix, bool enabled = true) {
    platform::DeviceLocationConfig device;
    device.fix = fix;
    device.servicesEnabled = enabled;
    platform::LocationManager::setDeviceConfig(device);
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
