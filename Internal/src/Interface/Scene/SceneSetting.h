#pragma once
// The settings: rows that open the application's store page, the service's web pages in the
// in-app browser, the invitation sheet and the tutorial, and lead to the profile editor, the
// account linking, the Twitter friends and the notification list.
#include <memory>
#include <string>

#include "Interface/Scene/Scene.h"

class SceneSetting : public Scene {
 public:
  // Storyboard transitions of the rows that lead to other screens.
  static constexpr const char* kSegueEdit = "SettingToAccountEdit";
  static constexpr const char* kSegueLink = "SettingToRegistration";
  static constexpr const char* kSegueFriends = "SettingToTwitterFriends";
  static constexpr const char* kSegueNotification = "SettingToNotification";

  // The service's web page at `path` ("" for the top page) under the setting "web_base_url".
  static std::string WebPageURL(const std::string& path);
  // The application's page in the store, in the store's own scheme "itms-apps".
  static std::string AppStoreURL();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void onAppStore();
  void onFaq();
  void onWebSite();
  void onAgreement();
  void onPolicy();
  void onNews();
  void onInvite();
  void onTutorial();

 private:
  void buildLayout();
  void openWebPage(const std::string& path);
};
