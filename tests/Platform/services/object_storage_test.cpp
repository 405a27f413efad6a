// The object-storage client against a loopback store that checks each request's signature.
#include "Platform/services/object_storage.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/base/log.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url_request.h"
#include "support/closed_port.h"
#include "support/object_store_server.h"
#include "support/test_tls.h"

using namespace platform;
using testing_support::ObjectStoreServer;

namespace {

// Copies the string's characters, embedded NULs included, into a byte body.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ObjectStorageTest : public ::testing::Test {
 protected:
  // Saves the process URL-loading config, then starts a store server backed by a per-process temp
  // folder that expects the same access key, secret and region the client uses, and installs it.
  void SetUp() override {
    saved_ = GetURLLoadingConfig();
    dir_ = std::filesystem::temp_directory_path() /
           ("object_storage_test_" + std::to_string(::getpid()));
    store_ = std::make_unique<ObjectStoreServer>(
        dir_.string(), ObjectStoreServer::Keys{"AKIDTESTTESTTEST0000", kSecret, "ap-northeast-1",
                                               "media.example.test"});
    store_->install();
  }
  // The server goes first, then the saved URL-loading config is restored, then the server's folder
  // is deleted.
  void TearDown() override {
    store_.reset();
    SetURLLoadingConfig(saved_);
    std::filesystem::remove_all(dir_);
  }
  // Builds a client for the running store's endpoint; passing another secret makes its signatures
  // fail the store's check.
  ObjectStorageClient client(const std::string& secret = kSecret) const {
    return ObjectStorageClient("AKIDTESTTESTTEST0000", secret, "ap-northeast-1",
                               store_->endpoint());
  }

  static constexpr const char* kSecret = "abcdEFGH/ijkl+MNOP0123456789abcdefghijkl";
  URLLoadingConfig saved_;
  std::filesystem::path dir_;
  std::unique_ptr<ObjectStoreServer> store_;
};

TEST_F(ObjectStorageTest, PutsSignedObjectPathStyleThroughHostMap) {
  // Binary data with a NUL, and a key whose last segment needs escaping.
  std::string data("\xff\xd8\x00jpeg", 7);
  const std::string key = "photo/2024-05-06/0123abcd.jpg:thumb";
  auto error = client().put(key, "media.example.test", "image/jpeg", Bytes(data));
  ASSERT_FALSE(error) << error->localizedDescription;

  auto stored = store_->object(key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, data);
  EXPECT_EQ(stored->contentType, "image/jpeg");
  auto puts = store_->puts();
  ASSERT_EQ(puts.size(), 1u);
  // Path-style: the bucket comes first, then the key, with the ':' in its last segment escaped as
  // %3A while the '/' separators stay.
  EXPECT_EQ(puts[0].rawPath, "/media.example.test/photo/2024-05-06/0123abcd.jpg%3Athumb");
  // The Host header names the endpoint's host even though the connection goes wherever the host
  // map sends it.
  EXPECT_EQ(puts[0].host, "storage.test");
  // The credential scope in Authorization carries the region and the s3 service.
  EXPECT_NE(puts[0].authorization.find("/ap-northeast-1/s3/aws4_request"), std::string::npos);

  // A body large enough for libcurl to ask for 100-continue first.
  std::string big(3 << 20, 'v');
  // 3 << 20 is 3145728 bytes, sent as one body.
  error = client().put("voice/2024-05-06/big.mp3", "media.example.test", "audio/mpeg", Bytes(big));
  ASSERT_FALSE(error) << error->localizedDescription;
  ASSERT_TRUE(store_->object("voice/2024-05-06/big.mp3"));
  EXPECT_EQ(store_->object("voice/2024-05-06/big.mp3")->data, big);
}

TEST_F(ObjectStorageTest, RefusalCarriesStoreMessageAndNeverLogsSecret) {
  LogCapture log;
  // A 40-character secret that differs from the store's, so the signature check fails and the
  // store answers 403.
  auto error = client("wrongwrongwrongwrongwrongwrongwrongwrong")
                   .put("voice/2024-05-06/ab.mp3", "media.example.test", "audio/mpeg", Bytes("x"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kObjectStorageErrorDomain);
  EXPECT_EQ(error->code, 403);
  // The description joins the store's message with its error code in parentheses, and the XML
  // entity for '&' is decoded.
  EXPECT_EQ(error->localizedDescription,
            "Refused by the test store & its keys. (SignatureDoesNotMatch)");
  EXPECT_FALSE(store_->object("voice/2024-05-06/ab.mp3"));
  // No captured log line may contain either the wrong secret or the real one.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("wrongwrong"), std::string::npos) << line;
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
  }
}

TEST_F(ObjectStorageTest, TransportFailuresAreURLErrors) {
  // Nothing listens where the endpoint leads.
  auto config = GetURLLoadingConfig();
  // ClosedPort gives a local port nothing listens on, and the host map points the store's host
  // there.
  config.hostMap[ObjectStoreServer::kHost] =
      "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  SetURLLoadingConfig(config);
  auto error = client().put("icon/a/b.jpg", "media.example.test", "image/jpeg", Bytes("x"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kURLErrorDomain);
  EXPECT_EQ(error->code, kURLErrorCannotConnectToHost);

  // A store whose certificate the trusted authority did not sign.
  config.hostMap[ObjectStoreServer::kHost] = "127.0.0.1:" + std::to_string(store_->tlsPort());
  // The CA file of a fresh, unrelated authority is trusted instead, so the store's real
  // certificate fails verification.
  config.caFile = testing_support::MakeTestTLS((dir_ / "other").string()).caFile;
  SetURLLoadingConfig(config);
  error = client().put("icon/a/b.jpg", "media.example.test", "image/jpeg", Bytes("x"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kURLErrorDomain);
  EXPECT_EQ(error->code, kURLErrorServerCertificateUntrusted);
  // Neither failure reached the store.
  EXPECT_TRUE(store_->puts().empty());
}

TEST(ObjectStorageClientTest, RegionalEndpointByDefault) {
  ObjectStorageClient client("AKID", "secret", "ap-northeast-1");
  // With no endpoint given, the URL uses the regional host built from the region, path-style, with
  // the space in the key escaped as %20.
  EXPECT_EQ(
      client.urlFor({"voice/2024-01-02/x y.mp3", "media.example.test", "audio/mpeg", {}}),
      "https://s3.ap-northeast-1.amazonaws.com/media.example.test/voice/2024-01-02/x%20y.mp3");
  ObjectStorageClient local("AKID", "secret", "ap-northeast-1", "https://127.0.0.1:8443/");
  // A given endpoint's trailing slash is not doubled before the bucket.
  EXPECT_EQ(local.urlFor({"a/b", "bucket", "", {}}), "https://127.0.0.1:8443/bucket/a/b");
  // Plain http is refused: the store is reached over verified TLS only.
  ObjectStorageClient plain("AKID", "secret", "ap-northeast-1", "http://127.0.0.1:1");
  auto error = plain.put("a/b", "bucket", "text/plain", {});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, kURLErrorUnsupportedURL);
}

}  // namespace

// A put goes through the process's transport like any other request: the fake sees it, with the
// signing left to the transport and the secret nowhere in the request's headers.
TEST(ObjectStorageTransport, PutsGoThroughTheURLLayersTransport) {
  auto fake = std::make_shared<FakeTransport>();
  SetTransport(fake);
  // The responder captures answer by reference, so reassigning it changes the reply to the next
  // put.
  std::optional<FakeReply> answer = FakeReply::Text(
      403, "<Error><Code>AccessDenied</Code><Message>Access &amp; denied</Message></Error>",
      "application/xml");
  fake->setResponder([&](const URLRequest&) { return answer; });
  ObjectStorageClient client("AKID", "SECRET", "ap-northeast-1", "https://store.example.test");

  auto refused = client.put("2026-01-01/a b.mp3", "voices", "audio/mpeg", {1, 2, 3});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->domain, kObjectStorageErrorDomain);
  EXPECT_EQ(refused->code, 403);
  // The message's &amp; comes back as '&', and ObjectStorageErrorCode reads the store's code back
  // out of the error.
  EXPECT_EQ(refused->localizedDescription, "Access & denied (AccessDenied)");
  EXPECT_EQ(ObjectStorageErrorCode(*refused), "AccessDenied");

  auto sent = fake->lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "PUT");
  EXPECT_EQ(sent->url, "https://store.example.test/voices/2026-01-01/a%20b.mp3");
  EXPECT_EQ(sent->body, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(sent->valueForHTTPHeaderField("Content-Type"), "audio/mpeg");
  EXPECT_EQ(sent->valueForHTTPHeaderField("x-amz-content-sha256"),
            "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81");
  // sigV4 carries the key id, region and service for the transport to sign with, and no header
  // value may contain the secret.
  ASSERT_TRUE(sent->sigV4);
  EXPECT_EQ(sent->sigV4->accessKeyId, "AKID");
  EXPECT_EQ(sent->sigV4->region, "ap-northeast-1");
  EXPECT_EQ(sent->sigV4->service, "s3");
  for (const auto& [name, value] : sent->headers)
    EXPECT_EQ(value.find("SECRET"), std::string::npos);

  answer = FakeReply::Text(200, "");
  // A 200 reply with an empty body counts as success, so put returns no error.
  EXPECT_FALSE(client.put("k", "voices", "audio/mpeg", {}));
  answer = FakeReply::Failure(kURLErrorTimedOut);
  // A transport failure passes its URL error code through unchanged.
  auto down = client.put("k", "voices", "audio/mpeg", {});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->code, kURLErrorTimedOut);
  SetTransport(nullptr);
}
