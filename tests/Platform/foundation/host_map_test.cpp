// The host map of URL loading: a mapped name reaches a loopback server while requests keep the
// name; an "https://" target also carries plain http URLs over verified TLS.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "Platform/foundation/transport.h"
#include "Platform/foundation/url_fetch.h"
#include "support/test_tls.h"

using namespace platform;

namespace {

TEST(HostMapTest, HttpsTargetCarriesPlainHttpURLsOverTLS) {
  auto dir =
      std::filesystem::temp_directory_path() / ("host_map_test_" + std::to_string(::getpid()));
  auto tls = testing_support::MakeTestTLS(dir.string(), {"media.example.test"});
  httplib::SSLServer server(tls.certFile.c_str(), tls.keyFile.c_str());
  std::string seenHost, seenPath;
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    seenHost = req.get_header_value("Host");
    seenPath = req.target;
    res.set_content("object", "image/jpeg");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  auto saved = GetURLLoadingConfig();
  URLLoadingConfig config = saved;
  config.caFile = tls.caFile;
  config.hostMap["Media.Example.Test"] = "https://127.0.0.1:" + std::to_string(port);
  SetURLLoadingConfig(config);

  Error error;
  auto body = FetchData("http://media.example.test/photo/2024-03-01/ab.jpg:thumb", 5, &error);
  ASSERT_TRUE(body) << error.localizedDescription;
  EXPECT_EQ(std::string(body->begin(), body->end()), "object");
  EXPECT_EQ(seenHost, "media.example.test");
  EXPECT_EQ(seenPath, "/photo/2024-03-01/ab.jpg:thumb");
  // An https URL to the same name goes the same way.
  EXPECT_TRUE(FetchData("https://media.example.test/x", 5, &error)) << error.localizedDescription;

  // Without the scheme the target takes the request's own scheme: plain http to a TLS port fails.
  config.hostMap["Media.Example.Test"] = "127.0.0.1:" + std::to_string(port);
  SetURLLoadingConfig(config);
  EXPECT_FALSE(FetchData("http://media.example.test/x", 5, &error));

  SetURLLoadingConfig(saved);
  server.stop();
  thread.join();
  std::filesystem::remove_all(dir);
}

}  // namespace
