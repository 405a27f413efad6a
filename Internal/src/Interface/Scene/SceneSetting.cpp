/*
 * Builds the settings screen as a scrolling column of tappable rows in two groups and runs each
 * row's action. Each row entry pairs a localized title key with either a storyboard segue or a
 * member action. The buttons capture the screen weakly and run the action only while the screen
 * still exists. Web rows go through WebPageURL and open in the in-app browser, the store row opens
 * AppStoreURL through the application, and the tutorial row presents the tutorial in mode 1.
 */
#include "Interface/Scene/SceneSetting.h"

#include <functional>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/SceneTutorial.h"
#include "Interface/View/WebBrowserInstant.h"
#include "Platform/foundation/settings.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/application.h"
#include "Platform/ui/button.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/storyboard.h"
#include "Services/Inviter.h"
#include "Services/NETBase.h"

namespace {

// Drops every trailing slash so that a path starting with one joins with exactly one slash: a base
// of "site//" with "/faq" gives "site/faq".
std::string Trimmed(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string SceneSetting::WebPageURL(const std::string& path) {
  return Trimmed(platform::Settings::current()->get(platform::setting::kWebBaseUrl)) + path;
}

std::string SceneSetting::AppStoreURL() {
  std::string url = platform::Settings::current()->get(platform::setting::kAppStoreUrl);
  const auto scheme = url.find("://");
  return scheme == std::string::npos ? "itms-apps://" + url : "itms-apps" + url.substr(scheme);
}

void SceneSetting::viewDidLoad() {
  Scene::viewDidLoad();
  addHomeButton();
  buildLayout();
}

void SceneSetting::viewDidAppear(bool animated) {
  setScreenName("SceneSetting");
  Scene::viewDidAppear(animated);
}

void SceneSetting::buildLayout() {
  navigationItem()->setTitle(NETBase::Localized("SettingTitle"));
  auto root = view();
  root->setBackgroundColor(platform::Color::rgb255(237, 233, 226));
  const double w = root->bounds().width();
  // The scroll view fills the root and follows its size, but the rows are laid out at the root
  // width read once here.
  auto scroll = std::make_shared<platform::ScrollView>(root->bounds());
  scroll->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                              platform::AutoresizingFlexibleHeight);
  root->addSubview(scroll);

  struct Row {
    const char* key;
    const char* id;
    const char* actionName;
    std::function<void(SceneSetting&)> action;
  };
  // Makes a row action that performs the given segue. The identifiers are static constants, so
  // keeping the pointer is enough.
  const auto segue = [](const char* id) {
    return [id](SceneSetting& s) { s.performSegueWithIdentifier(id); };
  };
  const std::vector<std::vector<Row>> groups = {
      {{"SettingEditProfile", "rowEdit", "toEdit", segue(kSegueEdit)},
       {"SettingLinkAccount", "rowLink", "toLink", segue(kSegueLink)},
       {"SettingTwitterFriends", "rowFriends", "toFriends", segue(kSegueFriends)},
       {"SettingInvite", "rowInvite", "onInvite:", &SceneSetting::onInvite}},
      {{"SettingNotification", "rowNotification", "toNotification", segue(kSegueNotification)},
       {"SettingTutorial", "rowTutorial", "onTutorial:", &SceneSetting::onTutorial},
       {"SettingFaq", "rowFaq", "onFaq:", &SceneSetting::onFaq},
       {"SettingNews", "rowNews", "onNews:", &SceneSetting::onNews},
       {"SettingAgreement", "rowAgreement", "onAgreement:", &SceneSetting::onAgreement},
       {"SettingPolicy", "rowPolicy", "onPolicy:", &SceneSetting::onPolicy},
       {"SettingWebSite", "rowWebSite", "onWebSite:", &SceneSetting::onWebSite},
       {"SettingAppStore", "rowAppStore", "onAppStore:", &SceneSetting::onAppStore}},
  };
  // Rows are 40 high starting at y 16, with 20 more after each group. The first group of 4 ends at
  // 176, the second starts at 196 and its 8 rows end at 516, giving a content height of 536.
  constexpr double kRow = 40;
  double y = 16;
  // Buttons keep only this weak reference, so they never keep the screen alive; a tap after the
  // screen is gone does nothing.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  for (const auto& group : groups) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Row& row = group[i];
      auto button = std::make_shared<platform::Button>(platform::Rect(0, y, w, kRow));
      button->setBackgroundColor(platform::Color::white());
      button->setAccessibilityIdentifier(row.id);
      button->setAccessibilityLabel(NETBase::Localized(row.key));
      auto label = std::make_shared<platform::Label>(platform::Rect(16, 0, w - 52, kRow));
      label->setText(NETBase::Localized(row.key));
      label->setFont(platform::Font::systemFont(16));
      label->setTextColor(platform::Color::white(0.2));
      // The title, chevron and separator ignore touches, so a tap anywhere on the row reaches the
      // button.
      label->setUserInteractionEnabled(false);
      button->addSubview(label);
      auto chevron = std::make_shared<platform::Label>(platform::Rect(w - 30, 0, 16, kRow));
      chevron->setText(platform::IconGlyph("fa-chevron-right"));
      chevron->setFont(platform::Font::iconFont(13));
      chevron->setTextColor(platform::Color::white(0.75));
      chevron->setUserInteractionEnabled(false);
      button->addSubview(chevron);
      // Only a row followed by another row in the same group gets a separator, so each group ends
      // without a line.
      if (i + 1 < group.size()) {
        auto line = std::make_shared<platform::View>(platform::Rect(16, kRow - 0.5, w - 16, 0.5));
        line->setBackgroundColor(platform::Color::rgb255(200, 199, 204));
        line->setUserInteractionEnabled(false);
        button->addSubview(line);
      }
      // The action is copied out of the row because the groups table is gone once buildLayout
      // returns.
      auto action = row.action;
      button->addTarget(
          this, row.actionName,
          [weak, action](platform::Control&) {
            if (auto self = std::dynamic_pointer_cast<SceneSetting>(weak.lock())) action(*self);
          },
          platform::ControlEventTouchUpInside);
      scroll->addSubview(button);
      y += kRow;
    }
    y += 20;
  }
  scroll->setContentSize({w, y});
}

void SceneSetting::openWebPage(const std::string& path) {
  // Shows the browser over the navigation controller when there is one, otherwise over this
  // screen.
  auto parent = std::static_pointer_cast<platform::ViewController>(navigationController());
  initWithURLInstant(WebPageURL(path), parent ? parent : shared_from_this());
}

void SceneSetting::onAppStore() { platform::Application::shared()->openURL(AppStoreURL()); }
void SceneSetting::onWebSite() { openWebPage(""); }
void SceneSetting::onFaq() { openWebPage("/faq"); }
void SceneSetting::onAgreement() { openWebPage("/rule"); }
void SceneSetting::onPolicy() { openWebPage("/policy"); }
void SceneSetting::onNews() { openWebPage("/news"); }
void SceneSetting::onInvite() { Inviter::showInviteSheetInView(view()); }

void SceneSetting::onTutorial() {
  // Uses the storyboard this screen came from, or the main one when there is none.
  auto board = storyboard() ? storyboard() : platform::Storyboard::named(MainStoryboard::kName);
  auto scene = board->instantiateViewControllerWithIdentifier("SceneTutorial");
  std::shared_ptr<SceneTutorial> tutorial;
  // The identifier may give a navigation controller. Mode 1 is set only on a SceneTutorial found
  // first in its stack, otherwise the scene keeps its default mode. The mode is set before
  // presenting, so the tutorial's viewDidLoad already sees it when deciding on its close item.
  if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(scene)) {
    auto stack = nav->viewControllers();
    if (!stack.empty()) tutorial = std::dynamic_pointer_cast<SceneTutorial>(stack.front());
  }
  if (tutorial) tutorial->setMode(1);
  presentViewController(scene, true);
}
