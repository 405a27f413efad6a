#pragma once
// The application object: its state (active, inactive, background), its delegate, the key window,
// and what the application asks of the system (remote notification types, badge number, URLs to
// open), recorded so that tests and the service log can read it.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ui/view_controller.h"

namespace platform {

class Window;

enum class ApplicationState { Active, Inactive, Background };

// Remote notification types (a bit mask).
enum RemoteNotificationType : unsigned {
  RemoteNotificationTypeNone = 0,
  RemoteNotificationTypeBadge = 1 << 0,
  RemoteNotificationTypeSound = 1 << 1,
  RemoteNotificationTypeAlert = 1 << 2,
  RemoteNotificationTypeNewsstandContentAvailability = 1 << 3,
};

// Launch option keys.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kLaunchOptionsURLKey = "url";
inline constexpr const char* kLaunchOptionsSourceApplicationKey =
    "UIApplicationLaunchOptionsSourceApplicationKey";

// Every callback is optional; the ones that answer return false unless overridden.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // `options`: a JSON object (null or empty when launched plainly).
  virtual bool didFinishLaunching(const nlohmann::json& options) { return true; }
  virtual void didBecomeActive() {}
  virtual void willResignActive() {}
  virtual void didEnterBackground() {}
  virtual void willEnterForeground() {}
  virtual void willTerminate() {}
  virtual bool handleOpenURL(const std::string& url) { return false; }
  // Answered (a value) only by delegates that implement it; otherwise handleOpenURL is asked.
  virtual std::optional<bool> openURL(const std::string& url, const std::string& sourceApplication,
                                      const nlohmann::json& annotation) {
    return std::nullopt;
  }
  virtual void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) {}
  virtual void didFailToRegisterForRemoteNotifications(const std::string& error) {}
  virtual void didReceiveRemoteNotification(const nlohmann::json& payload) {}
};

class Application {
 public:
  // The process's application object (created on first use).
  static std::shared_ptr<Application> shared();
  static std::shared_ptr<Application> Instance() { return shared(); }
  // A fresh application object (tests).
  static void resetShared();

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  // The application owns its delegate.
  void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

  ApplicationState applicationState() const { return state_; }
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }

  // ---- what the application asks of the system
  void registerForRemoteNotificationTypes(unsigned mask);
  // The types last asked for, and how many times they were asked.
  unsigned registeredRemoteNotificationTypes() const { return registeredTypes_; }
  int remoteNotificationRegistrations() const { return registrations_; }
  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool v) { idleTimerDisabled_ = v; }
  // Asks the system to open a URL; recorded, answered by the URL opener (default: http, https and
  // the schemes set with setOpenableSchemes answer true).
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  void setOpenableSchemes(std::vector<std::string> schemes) {
    openableSchemes_ = std::move(schemes);
  }
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  // The status bar style set directly (screens normally answer preferredStatusBarStyle).
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle s) { statusBarStyle_ = s; }
  // The status bar hidden directly (a full-screen camera hides it while it shows).
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false) { statusBarHidden_ = hidden; }

  // ---- events from the system (the launcher, the push stand-in and tests send these)
  // Calls didFinishLaunching (the state is inactive during it), then becomes active.
  bool launch(const nlohmann::json& options);
  void resignActive();     // active -> inactive (willResignActive)
  void enterBackground();  // -> background (willResignActive first when active; didEnterBackground)
  void enterForeground();  // background -> inactive (willEnterForeground)
  void becomeActive();     // -> active (didBecomeActive)
  void terminate();        // willTerminate
  // An URL handed to the application by another one: openURL(url, source, annotation) when the
  // delegate answers it, otherwise handleOpenURL(url).
  bool deliverOpenURL(const std::string& url, const std::string& sourceApplication,
                      const nlohmann::json& annotation);
  void deliverDeviceToken(const std::vector<std::uint8_t>& token);
  void deliverRegistrationFailure(const std::string& error);
  void deliverRemoteNotification(const nlohmann::json& payload);

 private:
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  std::weak_ptr<Window> keyWindow_;
  unsigned registeredTypes_ = 0;
  int registrations_ = 0;
  long badge_ = 0;
  bool networkActivity_ = false;
  bool idleTimerDisabled_ = false;
  std::vector<std::string> openableSchemes_;
  std::vector<std::string> openedURLs_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
};

}  // namespace platform
