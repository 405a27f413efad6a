#pragma once
// The application delegate: the launch sequence, the first screen, push routing and the forced
// re-login screen.
#include <memory>

#include "Platform/ui/application.h"
#include "Platform/ui/window.h"
#include "Services/LoginSceneHost.h"

namespace platform {
class AnalyticsTracker;
class NavigationController;
}  // namespace platform

class AppDelegate : public platform::ApplicationDelegate,
                    public LoginSceneHost,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // Seconds between analytics dispatches.
  static constexpr double kAnalyticsDispatchInterval = 120.0;

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::AnalyticsTracker> tracker;

  // The delegate of the running application (absent before launch).
  static std::shared_ptr<AppDelegate> shared();
  // The navigation stack at the root of the running application's window (null when there is
  // none): where screens opened from a view are pushed.
  static std::shared_ptr<platform::NavigationController> rootNavigation();

  bool didFinishLaunching(const nlohmann::json& options) override;
  bool handleOpenURL(const std::string& url) override;
  std::optional<bool> openURL(const std::string& url, const std::string& sourceApplication,
                              const nlohmann::json& annotation) override;
  void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) override;
  void didReceiveRemoteNotification(const nlohmann::json& payload) override;

  // Presents a new SceneAutoLogin over the top-most screen unless one is already showing.
  void forceLoginScene() override;
  void offerAccount() override;

  // Wires the request layer to the application: a reply that says the login has expired asks
  // whether to log in again (ReloginAlertView). Part of every launch; tests that send requests
  // without launching call it themselves.
  static void installRequestHandlers();

 private:
  void chooseFirstScreen();
  static void styleNavigationBars();
};

// Creates the application with an AppDelegate and its window, and launches it. `main` calls this
// after setting up the process; tests call it with their own environment.
std::shared_ptr<AppDelegate> ApplicationMain(const nlohmann::json& launchOptions);
