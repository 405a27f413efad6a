// Tests cannot see each other's state: every singleton and registry of the process is dropped by
// the test set-up (AppEnv) and every application singleton by ResetApplicationSingletons().
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "AppSingletons.h"
#include "Interface/Scene/Scene.h"
#include "Location/MyLocation.h"
#include "Location/WayPointManager.h"
#include "Platform/base/singleton.h"
#include "Platform/services/url_opener.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/image_picker.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/view.h"
#include "Services/ActivityData.h"
#include "Services/ActivityManager.h"
#include "Services/DeleteAccountAlertView.h"
#include "Services/FaceBook.h"
#include "Services/Inviter.h"
#include "Services/NotifyManager.h"
#include "Services/PostDataManager.h"
#include "Services/ReloginAlertView.h"
#include "Services/TwitterAPI.h"
#include "Services/TwitterController.h"
#include "Services/UserDataManager.h"
#include "Voice/VoiceManager.h"
#include "support/app_env.h"

using testing_support::AppEnv;

namespace {

// A test adds an activity; the next test, in a new home folder, must not see it.
TEST(SharedState, AnActivityOfOneTestIsGoneInTheNext) {
  {
    AppEnv first;
    ActivityManager::Instance()->addData({ActivityData::makeActivityDataFromDic(
        {{"id", "a-1"}, {"type", "like"}, {"created", "2026-01-01 00:00:00"}})});
    ASSERT_EQ(ActivityManager::Instance()->getActivityCount(), 1);
  }
  AppEnv second;
  EXPECT_EQ(ActivityManager::Instance()->getActivityCount(), 0);
}

// Every application singleton: a reset drops the instance (nothing else keeps it) and the next
// Instance() makes a new one, registered again.
template <typename T>
void ExpectFreshAfterReset(const char* name) {
  std::weak_ptr<T> old = T::Instance();
  ASSERT_FALSE(old.expired()) << name;
  ResetApplicationSingletons();
  EXPECT_TRUE(old.expired()) << name << " outlived the reset";
  EXPECT_FALSE(T::hasInstance()) << name;
  auto made = T::Instance();
  EXPECT_TRUE(made) << name;
}

TEST(SharedState, EveryApplicationSingletonIsDroppedByOneCall) {
  AppEnv env;
  ExpectFreshAfterReset<UserDataManager>("UserDataManager");
  ExpectFreshAfterReset<ReloginAlertView>("ReloginAlertView");
  ExpectFreshAfterReset<DeleteAccountAlertView>("DeleteAccountAlertView");
  ExpectFreshAfterReset<PostDataManager>("PostDataManager");
  ExpectFreshAfterReset<ActivityManager>("ActivityManager");
  ExpectFreshAfterReset<NotifyManager>("NotifyManager");
  ExpectFreshAfterReset<WayPointManager>("WayPointManager");
  ExpectFreshAfterReset<MyLocation>("MyLocation");
  ExpectFreshAfterReset<VoiceManager>("VoiceManager");
  ExpectFreshAfterReset<TwitterAPI>("TwitterAPI");
  ExpectFreshAfterReset<TwitterController>("TwitterController");
  ExpectFreshAfterReset<Inviter>("Inviter");
  ExpectFreshAfterReset<FaceBook>("FaceBook");
  // State that is no singleton registers its reset too.
  Scene::setTopViewController(std::make_shared<Scene>());
  ResetApplicationSingletons();
  EXPECT_FALSE(Scene::topViewController());
}

// The platform's registries that the test set-up once missed.
TEST(SharedState, PlatformRegistriesStartEmptyInEachTest) {
  {
    AppEnv first;
    auto sheet = std::make_shared<platform::ActionSheet>(
        "Pick", std::weak_ptr<platform::ActionSheetDelegate>(), std::string("Cancel"));
    sheet->showInView(std::make_shared<platform::View>());
    platform::Keyboard::show();
    platform::PageControl::appearance().backgroundColor = platform::Color(1, 0, 0, 1);
    platform::ImagePickerController::setSourceProvider(
        [](auto) { return std::shared_ptr<platform::Image>(); },
        {platform::ImagePickerController::SourceType::Camera});
    ASSERT_TRUE(platform::ActionSheet::topSheet());
    ASSERT_TRUE(platform::Keyboard::isVisible());
    ASSERT_TRUE(platform::ImagePickerController::isSourceTypeAvailable(
        platform::ImagePickerController::SourceType::Camera));
  }
  AppEnv second;
  EXPECT_FALSE(platform::ActionSheet::topSheet());
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_FALSE(platform::PageControl::appearance().backgroundColor);
  EXPECT_FALSE(platform::ImagePickerController::isSourceTypeAvailable(
      platform::ImagePickerController::SourceType::Camera));
}

// The screen on top ends with its application context, while the environment's loop is there
// for what its views stop as they go; the next context starts without it.
TEST(SharedState, TheTopScreenEndsWithItsApplicationContext) {
  testing_support::ManualLoop loop;
  std::weak_ptr<Scene> screen;
  {
    AppContext first;
    auto top = std::make_shared<Scene>();
    screen = top;
    Scene::setTopViewController(top);
  }
  EXPECT_TRUE(screen.expired());
  AppContext second;
  EXPECT_FALSE(Scene::topViewController());
}

}  // namespace
