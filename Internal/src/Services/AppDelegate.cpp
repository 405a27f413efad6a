/*
 * Runs the application's launch and lifecycle hooks. ApplicationMain creates the delegate,
 * registers scenes and layouts, builds the window from the storyboard's initial screen and then
 * launches the app. didFinishLaunching configures the outside services from the current settings,
 * registers for remote notifications and hands any launch push to the mobile backend. It then
 * installs request handlers, creates the location and user singletons, picks the first screen and
 * styles navigation bars. Later hooks route opened URLs and pushes to the mobile backend, send the
 * device token with the user's language, and present the login scene on demand.
 */
#include "Services/AppDelegate.h"

#include <nlohmann/json.hpp>

#include "Interface/MainStoryboard.h"
#include "Interface/NibLayouts.h"
#include "Interface/Scene/AccountOffer.h"
#include "Interface/Scene/SceneAutoLogin.h"
#include "Location/MyLocation.h"
#include "Platform/base/dispatch.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/graphics/color.h"
#include "Platform/services/ad_network.h"
#include "Platform/services/analytics.h"
#include "Platform/services/crash_reporter.h"
#include "Platform/services/invitations.h"
#include "Platform/services/mobile_backend.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/storyboard.h"
#include "Services/CustomImage.h"
#include "Services/Languages.h"
#include "Services/NETBase.h"
#include "Services/ReloginAlertView.h"
#include "Services/UserDataManager.h"

namespace {
const char* kStoryboard = "Main_iPhone";
const char* kRichUrlKey = "com.nifty.RichUrl";

platform::Color Brand() { return platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1.0); }
}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  return std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared()->delegate());
}

std::shared_ptr<platform::NavigationController> AppDelegate::rootNavigation() {
  auto app = shared();
  // Null when there is no delegate or window; the cast also gives null when the root is not a
  // navigation controller.
  if (!app || !app->window) return nullptr;
  return std::dynamic_pointer_cast<platform::NavigationController>(
      app->window->rootViewController());
}

bool AppDelegate::didFinishLaunching(const nlohmann::json& options) {
  const platform::Settings& settings = *platform::Settings::current();
  using namespace platform::setting;

  platform::AdNetwork::Instance()->sendDeviceIdentifier();
  platform::CrashReporter::Instance()->startWithApiKey(settings.get(kCrashReportKey));
  auto invitations = platform::Invitations::Instance();
  invitations->setApiKey(settings.get(kInvitationKey));
  invitations->setFacebookAppId(settings.get(kFacebookAppId));

  auto backend = platform::MobileBackend::Instance();
  backend->setApplicationKey(settings.get(kMbaasApplicationKey), settings.get(kMbaasClientKey));
  backend->setTwitterConsumerKey(settings.get(kTwitterConsumerKey),
                                 settings.get(kTwitterConsumerSecret));
  backend->initializeFacebook();

  auto app = platform::Application::shared();
  app->registerForRemoteNotificationTypes(platform::RemoteNotificationTypeBadge |
                                          platform::RemoteNotificationTypeSound |
                                          platform::RemoteNotificationTypeAlert);
  // Only the notification entry of the options goes to handleRichPush, or an empty JSON value when
  // there is none; trackAppOpened always gets the whole options.
  const nlohmann::json* remote = nullptr;
  if (options.is_object()) {
    auto it = options.find(platform::kLaunchOptionsRemoteNotificationKey);
    if (it != options.end()) remote = &*it;
  }
  backend->handleRichPush(remote ? *remote : nlohmann::json());
  backend->trackAppOpened(options);

  auto analytics = platform::Analytics::Instance();
  analytics->setDispatchInterval(kAnalyticsDispatchInterval);
  analytics->setTrackUncaughtExceptions(false);
  analytics->setLoggerLevel(0);
  tracker = analytics->trackerWithTrackingId(settings.get(kAnalyticsTrackingId));

  // Without a window, tinting is skipped here and chooseFirstScreen also keeps the current root.
  if (window) window->setTintColor(platform::Color(0.2, 0.2, 0.2, 1.0));

  installRequestHandlers();
  MyLocation::Instance();
  UserDataManager::Instance();
  chooseFirstScreen();
  styleNavigationBars();
  return true;
}

void AppDelegate::installRequestHandlers() {
  NETBase::setUnauthorizedHandler([] { ReloginAlertView::Instance()->doAlert(); });
}

void AppDelegate::chooseFirstScreen() {
  if (!window) return;
  auto users = UserDataManager::Instance();
  // When checkNeedRefresh is true, the root becomes SceneAutoLogin; otherwise it becomes the
  // storyboard's "SceneHome".
  if (!users->isCreatedUser()) return;  // the storyboard's initial screen stays
  if (users->checkNeedRefresh()) {
    window->setRootViewController(std::make_shared<SceneAutoLogin>());
  } else {
    window->setRootViewController(platform::Storyboard::named(kStoryboard)
                                      ->instantiateViewControllerWithIdentifier("SceneHome"));
  }
}

void AppDelegate::styleNavigationBars() {
  auto& appearance = platform::NavigationBar::appearance();
  // Set on the shared appearance: a background image made from the brand colour, with white title
  // and buttons.
  appearance.backgroundImage = CustomImage::createImageFromColor(Brand());
  platform::TextAttributes title;
  title.foregroundColor = platform::Color(1, 1, 1, 1);
  appearance.titleTextAttributes = title;
  appearance.tintColor = platform::Color(1, 1, 1, 1);
}

bool AppDelegate::handleOpenURL(const std::string& url) {
  return platform::MobileBackend::Instance()->handleOpenURL(url);
}

std::optional<bool> AppDelegate::openURL(const std::string& url, const std::string&,
                                         const nlohmann::json&) {
  // The source application and annotation are ignored; the optional always holds the backend's
  // answer.
  return platform::MobileBackend::Instance()->handleOpenURL(url);
}

void AppDelegate::didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) {
  // The language is read on the calling thread and copied, with the token, into the background
  // block.
  const bool japanese = Languages::IsJapanese();
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Background)
      .async([deviceToken, japanese] {
        try {
          auto backend = platform::MobileBackend::Instance();
          auto installation = backend->currentInstallation();
          installation->setDeviceTokenFromData(deviceToken);
          (void)installation->save();
          auto objectId = installation->objectId();
          // If the installation still has no object id after saving, the language step is skipped.
          if (!objectId) return;
          backend->findInstallationsInBackground(
              *objectId, [japanese](std::vector<std::shared_ptr<platform::PushInstallation>> found,
                                    std::optional<platform::BackendError>) {
                // Only the first installation found gets "language": "ja" when the app runs in
                // Japanese, "en" otherwise; the error argument is ignored.
                if (found.empty()) return;
                found.front()->setObject("language", japanese ? "ja" : "en");
                (void)found.front()->save();
              });
        } catch (...) {
          // Failures of the backend end the block silently.
        }
      });
}

void AppDelegate::didReceiveRemoteNotification(const nlohmann::json& payload) {
  auto app = platform::Application::shared();
  const bool active = app->applicationState() == platform::ApplicationState::Active;
  // A push that arrives while the app is active is dropped. Otherwise only pushes carrying the
  // rich-URL key reach handleRichPush, and every push is tracked as an app open.
  if (active) return;
  auto backend = platform::MobileBackend::Instance();
  if (payload.is_object() && payload.contains(kRichUrlKey)) backend->handleRichPush(payload);
  backend->trackAppOpened(payload);
}

void AppDelegate::forceLoginScene() {
  if (!window) return;
  auto root = window->rootViewController();
  if (!root) return;
  if (std::dynamic_pointer_cast<SceneAutoLogin>(root)) return;
  if (std::dynamic_pointer_cast<SceneAutoLogin>(root->presentedViewController())) return;
  // The new scene is presented without animation on the deepest screen in the presented chain.
  auto top = root;
  while (auto next = top->presentedViewController()) top = next;
  top->presentViewController(std::make_shared<SceneAutoLogin>(), false, nullptr);
}

void AppDelegate::offerAccount() { AccountOffer::Instance()->doAlert(); }

std::shared_ptr<AppDelegate> ApplicationMain(const nlohmann::json& launchOptions) {
  auto app = platform::Application::shared();
  auto delegate = std::make_shared<AppDelegate>();
  // The delegate is set first so that shared() finds it. Scenes and layouts are registered before
  // the storyboard builds the initial screen. The window is visible before launch, so
  // didFinishLaunching sees it.
  app->setDelegate(delegate);
  // The platform makes the window from the storyboard before launch finishes.
  MainStoryboard::registerScenes();
  NibLayouts::registerAll();
  delegate->window = std::make_shared<platform::Window>();
  delegate->window->setRootViewController(
      platform::Storyboard::named(kStoryboard)->instantiateInitialViewController());
  delegate->window->makeKeyAndVisible();
  app->launch(launchOptions);
  return delegate;
}
