// The host map of URL loading: a mapped name reaches a loopback server while requests keep the
// name; an "https://" target also carries plain http URLs over verified TLS; the desktop's proxy is
// followed except for connections to this machine.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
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

// A plain http server on loopback that answers every request with `answer` and keeps the target of
// the last one.
struct LoopbackServer {
  explicit LoopbackServer(std::string answer) {
    server.Get(".*", [this, answer](const httplib::Request& req, httplib::Response& res) {
      lastTarget = req.target;
      res.set_content(answer, "text/plain");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() {
    server.stop();
    thread.join();
  }
  httplib::Server server;
  std::string lastTarget;
  int port = 0;
  std::thread thread;
};

// Sets an environment variable for the life of the object.
struct ScopedEnv {
  ScopedEnv(const char* name, const std::string& value) : name(name) {
    if (const char* old = ::getenv(name)) saved = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  const char* name;
  std::optional<std::string> saved;
};

TEST(HostMapTest, DesktopProxyIsFollowedButNeverForThisMachine) {
  LoopbackServer service("service");
  LoopbackServer proxy("proxy");
  ASSERT_GT(service.port, 0);
  ASSERT_GT(proxy.port, 0);
  std::string proxyURL = "http://127.0.0.1:" + std::to_string(proxy.port);
  ScopedEnv noProxy("no_proxy", "");
  ScopedEnv noProxyUpper("NO_PROXY", "");
  ScopedEnv httpProxy("http_proxy", proxyURL);
  ScopedEnv allProxy("ALL_PROXY", proxyURL);

  auto saved = GetURLLoadingConfig();
  URLLoadingConfig config = saved;
  config.hostMap["media.example.test"] = "127.0.0.1:" + std::to_string(service.port);
  SetURLLoadingConfig(config);
  std::string port = std::to_string(service.port);

  // Another machine's name goes through the desktop's proxy.
  Error error;
  auto body = FetchData("http://elsewhere.example.test/a", 5, &error);
  ASSERT_TRUE(body) << error.localizedDescription;
  EXPECT_EQ(std::string(body->begin(), body->end()), "proxy");
  EXPECT_EQ(proxy.lastTarget, "http://elsewhere.example.test/a");

  // Loopback, by address or by name, and a name the host map sends to loopback go straight there.
  for (std::string url : {"http://127.0.0.1:" + port + "/b",
                          "http://localhost:" + port + "/b", std::string("http://media.example.test/b")}) {
    SCOPED_TRACE(url);
    service.lastTarget.clear();
    body = FetchData(url, 5, &error);
    ASSERT_TRUE(body) << error.localizedDescription;
    EXPECT_EQ(std::string(body->begin(), body->end()), "service");
    EXPECT_EQ(service.lastTarget, "/b");
  }

  SetURLLoadingConfig(saved);
}

}  // namespace
