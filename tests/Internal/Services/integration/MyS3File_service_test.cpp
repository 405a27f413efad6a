// Uploads against the local service's object store: its own signature check, then the objects read
// back from the store. Built once the local service's test fixture is in the tree.
#if __has_include("support/local_service.h")
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url_fetch.h"
#include "Platform/ui/alert_view.h"
#include "Services/MyS3File.h"
#include "support/local_service.h"
#include "support/manual_loop.h"

namespace {

// Points the URL loader at the service's CA, builds the storage settings from the service's own
// keys and uploads three files. It reads each one back by a path-style address on the service,
// then uploads once more with a wrong secret.
TEST(MyS3FileServiceTest, PhotoThumbnailAndVoiceReachTheStore) {
  testsupport::LocalService svc;
  ASSERT_TRUE(svc.start()) << svc.error();
  testing_support::ManualLoop loop(platform::RealClock().wallNow());
  // The config in force is kept whole so the last step can restore it; only caFile changes in the
  // copy.
  auto saved = platform::GetURLLoadingConfig();
  platform::URLLoadingConfig config = saved;
  config.caFile = svc.caPath();
  platform::SetURLLoadingConfig(config);
  nlohmann::json doc = {{"storage",
                         {{"access_key", svc.accessKey()},
                          {"secret_key", svc.secretKey()},
                          {"region", svc.region()},
                          {"bucket", svc.bucket()},
                          {"endpoint", svc.baseURL()}}}};
  auto settings = platform::Settings::fromJSONText(doc.dump());
  ASSERT_TRUE(settings);
  platform::Settings::setCurrent(*settings);
  MyS3File::resetClient();
  platform::AlertView::resetRegistry();

  // Photo and thumbnail share one stem and differ only in their extension argument; the voice file
  // uses the constructor without a stem.
  std::string stem = MyS3File::makeMD5StringFromUUID();
  std::vector<MyS3File> files = {
      MyS3File("image/jpeg", "photo", stem, "jpg", {0xff, 0xd8, 1, 2, 3}),
      MyS3File("image/jpeg", "photo", stem, "jpg:thumb", {0xff, 0xd8, 4}),
      MyS3File("audio/mpeg", "voice", "mp3", {'I', 'D', '3', 0, 9})};
  for (auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.save());
    // The stored URL names the bucket as its host, while the read below goes to the service's base
    // URL with the bucket as the first path segment.
    EXPECT_EQ(f.url, "http://" + svc.bucket() + "/" + f.name);
    platform::Error error;
    auto back = platform::FetchData(svc.baseURL() + "/" + svc.bucket() + "/" + f.name, 5, &error);
    ASSERT_TRUE(back) << error.localizedDescription;
    // requestS3.data is the body that was uploaded, so equal bytes show the store kept the object
    // as sent.
    EXPECT_EQ(*back, f.requestS3.data);
  }
  EXPECT_FALSE(platform::AlertView::topAlert());

  // The store's own check refuses a wrong secret.
  doc["storage"]["secret_key"] = "wrong" + svc.secretKey();
  // The document differs from the valid one only in the secret, so parsing it again succeeds.
  platform::Settings::setCurrent(*platform::Settings::fromJSONText(doc.dump()));
  MyS3File::resetClient();
  MyS3File refused("audio/mpeg", "voice", "mp3", {1});
  // A refused upload returns false and raises an alert titled "Error".
  EXPECT_FALSE(refused.save());
  ASSERT_TRUE(platform::AlertView::topAlert());
  EXPECT_EQ(platform::AlertView::topAlert()->title(), "Error");

  // Global state is put back so later tests start without this test's alert, client, settings or
  // CA.
  platform::AlertView::resetRegistry();
  MyS3File::resetClient();
  platform::Settings::resetCurrent();
  platform::SetURLLoadingConfig(saved);
}

}  // namespace

#endif
