#pragma once
// A screen rendered the way its golden is made: a fresh installation on the manual clock in UTC,
// the service's answers and pictures from a fake transport the test answers, and a window like the
// launch's whose root is a navigation stack, in English or Japanese.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <memory>

#include "Interface/Scene/Scene.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/image.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "support/app_env.h"

namespace testing_support {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    env = std::make_unique<AppEnv>();
    transport = platform::FakeTransport::Install();
    platform::ImageLoader::resetShared();
  }
  void TearDown() override {
    if (app) app->window.reset();
    platform::Application::shared()->setDelegate(nullptr);
    app.reset();
    platform::ImageLoader::resetShared();
    platform::SetTransport(nullptr);
    platform::DeviceOptions::resetCurrent();
    env.reset();
  }

  // The device prefers Japanese from now on.
  void japanese() {
    auto device = platform::DeviceOptions::fromJSONText(R"({"preferred_languages": ["ja", "en"]})");
    ASSERT_TRUE(device);
    platform::DeviceOptions::setCurrent(*device);
  }
  // A new application window; its navigation stack.
  std::shared_ptr<platform::NavigationController> window() {
    app = std::make_shared<AppDelegate>();
    platform::Application::shared()->setDelegate(app);
    app->window = std::make_shared<platform::Window>(platform::Screen::bounds());
    app->window->setTintColor(platform::Color(0.2, 0.2, 0.2, 1.0));  // as the launch sets it
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<Scene>());
    app->window->setRootViewController(nav);
    app->window->makeKeyAndVisible();
    return nav;
  }
  // The screen after a second of loading.
  std::shared_ptr<platform::Image> shot() {
    env->runFor(1.0);
    app->window->layoutIfNeeded();
    return platform::Renderer::renderScreen(*app->window);
  }

  std::unique_ptr<AppEnv> env;
  std::shared_ptr<platform::FakeTransport> transport;
  std::shared_ptr<AppDelegate> app;
};

}  // namespace testing_support
