// Object names and uploads to a loopback store that checks signatures and publishes its objects
// under the bucket's host name.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url_fetch.h"
#include "Platform/ui/alert_view.h"
#include "Services/MyS3File.h"
#include "support/closed_port.h"
#include "support/manual_loop.h"
#include "support/object_store_server.h"

using platform::AlertView;
using testing_support::ObjectStoreServer;

namespace {

constexpr double kJustAfterMidnightUTC = 1709251201;  // 2024-03-01 00:00:01 UTC
const ObjectStoreServer::Keys kKeys{"AKIDTESTTESTTEST0000",
                                    "abcdEFGH/ijkl+MNOP0123456789abcdefghijkl", "ap-northeast-1",
                                    "media.example.test"};

// Turns the characters of s into bytes, used both for upload payloads and for comparing with what
// the store publishes.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each test gets its own store in a temporary folder named by process id, and a manual loop whose
// wall clock starts at kJustAfterMidnightUTC; TearDown undoes SetUp so that settings, the shared
// client and the URL loading config do not leak into later tests.
class MyS3FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loading config is saved before the store is installed, so TearDown can put back the
    // config from before the install.
    savedConfig_ = platform::GetURLLoadingConfig();
    dir_ = std::filesystem::temp_directory_path() / ("mys3file_test_" + std::to_string(::getpid()));
    store_ = std::make_unique<ObjectStoreServer>(dir_.string(), kKeys);
    store_->install();
    // Settings that point at this store are in place before any test body runs, so the first
    // client built uses them.
    useSecret(kKeys.secretKey);
    AlertView::resetRegistry();
  }
  void TearDown() override {
    AlertView::resetRegistry();
    // The client is dropped before settings are reset, so no later test reuses one built for this
    // store's endpoint and keys.
    MyS3File::resetClient();
    platform::Settings::resetCurrent();
    store_.reset();
    platform::SetURLLoadingConfig(savedConfig_);
    std::filesystem::remove_all(dir_);
  }
  void useSecret(const std::string& secret) {
    // The settings JSON is built by joining strings without escaping; the values passed here hold
    // no quotes or backslashes.
    std::string text = R"({"storage": {"access_key": ")" + kKeys.accessKey +
                       R"(", "secret_key": ")" + secret + R"(", "region": ")" + kKeys.region +
                       R"(", "bucket": ")" + kKeys.bucket + R"(", "endpoint": ")" +
                       store_->endpoint() + R"("}})";
    auto settings = platform::Settings::fromJSONText(text);
    ASSERT_TRUE(settings);
    platform::Settings::setCurrent(*settings);
    // Without this reset, a client built with the previous secret would stay in use, as
    // ClientAndBucketComeFromSettings relies on.
    MyS3File::resetClient();
  }
  void expectErrorAlert(const std::string& message) {
    auto alert = AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), message);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
  }

  // Declared first, so the loop and its clock are built before the other members and destroyed
  // after them.
  testing_support::ManualLoop loop_{kJustAfterMidnightUTC};
  platform::URLLoadingConfig savedConfig_;
  std::filesystem::path dir_;
  std::unique_ptr<ObjectStoreServer> store_;
};

TEST_F(MyS3FileTest, StemsCarryTheUTCDateAndDifferWithinOneSecond) {
  // Ten hours behind UTC the local date is still the day before.
  const char* oldTZ = std::getenv("TZ");
  // The old value is copied because getenv's pointer may not survive setenv.
  std::string saved = oldTZ ? oldTZ : "";
  // In this zone the local date is 2024-02-29, so getting "2024-03-01" shows the date is taken in
  // UTC.
  setenv("TZ", "HST10", 1);
  tzset();
  EXPECT_EQ(MyS3File::makeDateString(), "2024-03-01");
  // Both stems are made while the zone is still set, so they too must carry the UTC date.
  std::string a = MyS3File::makeMD5StringFromUUID(), b = MyS3File::makeMD5StringFromUUID();
  if (oldTZ) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  std::regex stem("2024-03-01/[0-9a-f]{32}");
  EXPECT_TRUE(std::regex_match(a, stem)) << a;
  EXPECT_TRUE(std::regex_match(b, stem)) << b;
  EXPECT_NE(a, b);
  // Hashing a fixed argument gives a fixed stem under the date prefix, unlike the random
  // identifiers above.
  EXPECT_EQ(MyS3File::makeMD5String("abc"), "2024-03-01/900150983cd24fb0d6963f7d28e17f72");

  // makeDateString follows the loop's clock, so moving that clock across midnight changes the
  // date.
  loop_.clock->setWallNow(kJustAfterMidnightUTC - 2);  // 2024-02-29 23:59:59 UTC
  EXPECT_EQ(MyS3File::makeDateString(), "2024-02-29");
}

TEST_F(MyS3FileTest, ClientAndBucketComeFromSettings) {
  EXPECT_EQ(MyS3File::client()->endpoint(), store_->endpoint());
  // Without an endpoint in the settings: the region's own endpoint.
  platform::Settings::resetCurrent();
  MyS3File::resetClient();
  MyS3File file("image/jpeg", "icon", "jpg", {});
  EXPECT_EQ(MyS3File::client()->endpoint(), "https://s3.ap-northeast-1.amazonaws.com");
  // The bucket is read from whatever settings are current after the reset.
  EXPECT_EQ(file.requestS3.bucket, platform::Settings::current()->storage().bucket);
}

TEST_F(MyS3FileTest, FiveUploadsReachTheStoreAndTheirPublicURLs) {
  struct Upload {
    const char* contentType;
    const char* folder;
    const char* ext;
    bool ownStem;
  };
  // One stem is shared by the photo, the icon and their thumbs; only the voice upload makes its
  // own.
  const std::string shared = MyS3File::makeMD5StringFromUUID();
  const Upload uploads[] = {{"image/jpeg", "photo", "jpg", false},
                            {"image/jpeg", "photo", "jpg:thumb", false},
                            {"audio/mpeg", "voice", "mp3", true},
                            {"image/jpeg", "icon", "jpg", false},
                            {"image/jpeg", "icon", "jpg:thumb", false}};
  for (const Upload& u : uploads) {
    SCOPED_TRACE(std::string(u.folder) + "." + u.ext);
    auto data = Bytes(std::string("bytes of ") + u.folder + "." + u.ext);
    MyS3File file = u.ownStem ? MyS3File(u.contentType, u.folder, u.ext, data)
                              : MyS3File(u.contentType, u.folder, shared, u.ext, data);
    // For a name like "voice/2024-03-01/<hex>.mp3", the stem is the text between the first slash
    // and the last dot.
    std::string stem = u.ownStem ? file.name.substr(file.name.find('/') + 1,
                                                    file.name.rfind('.') - file.name.find('/') - 1)
                                 : shared;
    if (u.ownStem) {
      EXPECT_TRUE(std::regex_match(stem, std::regex("2024-03-01/[0-9a-f]{32}"))) << stem;
      EXPECT_NE(stem, shared);
    }
    // Names are folder/stem.ext with the extension used as given, e.g. "photo/<stem>.jpg:thumb".
    EXPECT_EQ(file.name, std::string(u.folder) + "/" + stem + "." + u.ext);
    EXPECT_EQ(file.requestS3.key, file.name);
    EXPECT_EQ(file.requestS3.bucket, "media.example.test");
    EXPECT_EQ(file.requestS3.contentType, u.contentType);

    ASSERT_TRUE(file.save());
    // The public URL is plain http on the bucket's host name; fetching it back through the store
    // must return the uploaded bytes.
    EXPECT_EQ(file.url, "http://media.example.test/" + file.name);
    auto stored = store_->object(file.name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->contentType, u.contentType);
    platform::Error error;
    auto published = platform::FetchData(file.url, 5, &error);
    ASSERT_TRUE(published) << error.localizedDescription;
    EXPECT_EQ(*published, data);
  }
  EXPECT_FALSE(AlertView::topAlert());
}

TEST_F(MyS3FileTest, WrongSecretShowsErrorAndAnswersNo) {
  // useSecret also resets the client, so this upload is signed with the wrong key and the store
  // refuses it with SignatureDoesNotMatch.
  useSecret("wrongwrongwrongwrongwrongwrongwrongwrong");
  MyS3File file("audio/mpeg", "voice", "mp3", Bytes("mp3"));
  EXPECT_FALSE(file.save());
  expectErrorAlert("Refused by the test store & its keys. (SignatureDoesNotMatch)");
  EXPECT_FALSE(store_->object(file.name));
  // url is set even when save fails, so only save's result tells success.
  EXPECT_EQ(file.url, "http://media.example.test/" + file.name);
}

// A store that refuses the request's time (the device's clock far from the store's) is not shown
// in the store's words but as the message that asks to set the device's date and time.
TEST_F(MyS3FileTest, AStoreRefusingTheClockAsksToSetTheDateAndTime) {
  // The fake transport replaces the network; SetTransport(nullptr) below restores the default
  // before the alert is inspected.
  auto fake = platform::FakeTransport::Install();
  fake->setResponder([](const platform::URLRequest&) {
    return platform::FakeReply::Text(
        403,
        "<Error><Code>RequestTimeTooSkewed</Code><Message>The difference between the request "
        "time and the current time is too large.</Message></Error>",
        "application/xml");
  });
  MyS3File file("image/jpeg", "photo", "jpg", Bytes("jpeg"));
  EXPECT_FALSE(file.save());
  platform::SetTransport(nullptr);
  auto alert = AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), platform::LocalizedString("ClockDiffersTitle"));
  EXPECT_EQ(alert->message(), platform::LocalizedString("ClockDiffers"));
}

TEST_F(MyS3FileTest, UnreachableStoreShowsErrorAndAnswersNo) {
  auto config = platform::GetURLLoadingConfig();
  // Mapping the store's host to a closed local port makes the connection fail with the transport's
  // connect error text.
  config.hostMap[ObjectStoreServer::kHost] =
      "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  platform::SetURLLoadingConfig(config);
  MyS3File file("image/jpeg", "photo", "jpg", Bytes("jpeg"));
  EXPECT_FALSE(file.save());
  expectErrorAlert("Could not connect to the server.");
}

}  // namespace
