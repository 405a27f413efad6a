/*
 * Runs the process's single application object, created on first use, through its life-cycle
 * states. It hands system events to the delegate it owns. The life-cycle calls other than launch
 * and terminate return early unless the current state allows the transition. launch ends through
 * becomeActive. URL requests are recorded and answered from the URL's scheme alone.
 */
#include "Platform/ui/application.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/ui/window.h"

namespace platform {

namespace {
struct Shared {
  std::mutex mutex;
  std::shared_ptr<Application> app;
};

// Returns the lowercased text before the first colon when it is non-empty and holds only letters,
// digits, "+", "-" or "."; otherwise returns empty. Example: "MailTo:a@b" gives "mailto", while
// ":x" and "my app:x" give empty.
std::string SchemeOf(const std::string& url) {
  auto pos = url.find(':');
  if (pos == std::string::npos || pos == 0) return {};
  std::string s = url.substr(0, pos);
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

std::shared_ptr<Application> Application::shared() {
  auto& shared = PlatformState<Shared>();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (!shared.app) shared.app = std::make_shared<Application>();
  return shared.app;
}

void Application::resetShared() {
  // The new object is built before locking. The old one is swapped into made and destroyed after
  // the lock is released, since lock is destroyed first.
  auto made = std::make_shared<Application>();
  auto& shared = PlatformState<Shared>();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.app.swap(made);
}

void Application::registerForRemoteNotificationTypes(unsigned mask) {
  registeredTypes_ = mask;
  registrations_++;
}

bool Application::canOpenURL(const std::string& url) const {
  std::string scheme = SchemeOf(url);
  if (scheme.empty()) return false;
  if (scheme == "http" || scheme == "https") return true;
  // Only the URL's scheme is lowercased, so a stored scheme matches only when it is written in
  // lowercase.
  return std::find(openableSchemes_.begin(), openableSchemes_.end(), scheme) !=
         openableSchemes_.end();
}

bool Application::openURL(const std::string& url) {
  // The URL is recorded before the answer, so refused URLs appear in openedURLs too.
  openedURLs_.push_back(url);
  return canOpenURL(url);
}

bool Application::launch(const nlohmann::json& options) {
  state_ = ApplicationState::Inactive;
  bool ok = true;
  // The copy keeps the delegate alive even if the callback replaces it. Without a delegate, launch
  // answers true, and becomeActive runs whatever the answer.
  if (auto d = delegate_) ok = d->didFinishLaunching(options);
  becomeActive();
  return ok;
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  state_ = ApplicationState::Inactive;
  if (auto d = delegate_) d->willResignActive();
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  resignActive();
  state_ = ApplicationState::Background;
  if (auto d = delegate_) d->didEnterBackground();
}

void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  state_ = ApplicationState::Inactive;
  if (auto d = delegate_) d->willEnterForeground();
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  // From the background, becomeActive passes through enterForeground, so willEnterForeground comes
  // before didBecomeActive.
  if (state_ == ApplicationState::Background) enterForeground();
  state_ = ApplicationState::Active;
  if (auto d = delegate_) d->didBecomeActive();
}

void Application::terminate() {
  if (auto d = delegate_) d->willTerminate();
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication,
                                 const nlohmann::json& annotation) {
  auto d = delegate_;
  if (!d) return false;
  // A delegate that answers nullopt falls back to handleOpenURL. Without a delegate, the URL is
  // refused.
  if (auto answer = d->openURL(url, sourceApplication, annotation)) return *answer;
  return d->handleOpenURL(url);
}

void Application::deliverDeviceToken(const std::vector<std::uint8_t>& token) {
  if (auto d = delegate_) d->didRegisterForRemoteNotifications(token);
}

void Application::deliverRegistrationFailure(const std::string& error) {
  if (auto d = delegate_) d->didFailToRegisterForRemoteNotifications(error);
}

void Application::deliverRemoteNotification(const nlohmann::json& payload) {
  if (auto d = delegate_) d->didReceiveRemoteNotification(payload);
}

}  // namespace platform
