// Uploads against the local service's object store: its own signature check, then each object
// read back from its public URL through the settings' host map.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/base/clock.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url_fetch.h"
#include "Platform/ui/alert_view.h"
#include "Services/AppEnvironment.h"
#include "Services/MyS3File.h"
#include "support/app_env.h"
#include "support/local_service.h"

namespace {

// Loads the service's settings file as the application's settings and wires the platform to it.
void UseSettings(const std::string& path) {
  std::string why;
  auto settings = platform::Settings::load(path, &why);
  ASSERT_TRUE(settings) << why;
  platform::Settings::setCurrent(*settings);
  AppEnvironment::applyCurrent();
  MyS3File::resetClient();
}

TEST(MyS3FileServiceTest, PhotoThumbnailAndVoiceComeBackFromTheirPublicURLs) {
  // The store checks request times against the real clock.
  testing_support::AppEnv env(platform::RealClock().wallNow());
  testsupport::LocalService svc;
  ASSERT_TRUE(svc.start()) << svc.error();
  svc.mergeSettings(
      {{"hosts", {{svc.bucket(), "https://127.0.0.1:" + std::to_string(svc.port())}}}});
  UseSettings(svc.settingsPath());

  std::string stem = MyS3File::makeMD5StringFromUUID();
  std::vector<MyS3File> files = {
      MyS3File("image/jpeg", "photo", stem, "jpg", {0xff, 0xd8, 1, 2, 3}),
      MyS3File("image/jpeg", "photo", stem, "jpg:thumb", {0xff, 0xd8, 4}),
      MyS3File("audio/mpeg", "voice", "mp3", {'I', 'D', '3', 0, 9})};
  for (auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.save());
    EXPECT_EQ(f.url, "http://" + svc.bucket() + "/" + f.name);
    platform::Error error;
    auto back = platform::FetchData(f.url, 5, &error);
    ASSERT_TRUE(back) << error.localizedDescription;
    EXPECT_EQ(*back, f.requestS3.data);
  }
  EXPECT_FALSE(platform::AlertView::topAlert());

  // The store's own check refuses a wrong secret.
  nlohmann::json doc = platform::Settings::current()->document();
  doc["storage"]["secret_key"] = "wrong" + svc.secretKey();
  platform::Settings::setCurrent(*platform::Settings::fromJSONText(doc.dump()));
  MyS3File::resetClient();
  MyS3File refused("audio/mpeg", "voice", "mp3", {1});
  EXPECT_FALSE(refused.save());
  ASSERT_TRUE(platform::AlertView::topAlert());
  EXPECT_EQ(platform::AlertView::topAlert()->title(), "Error");
}

}  // namespace
